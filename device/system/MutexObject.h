// MutexObject: a mutex with the platform's ownership rules: owned by one thread at a
// time, recursively (the owner may wait again and releases as often), released only
// by its owner. A named mutex adds the device-wide lock (FlockMutex) and the claim
// on its name; an unnamed one is local to the process. Within the process the
// threads queue on a condition variable, so only one of them at a time goes for the
// device-wide lock.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "device/system/FlockMutex.h"
#include "device/system/KernelObject.h"
#include "device/system/NameClaim.h"

namespace corv::device {

class MutexObject final : public KernelObject {
 public:
  // An unnamed mutex, owned by the calling thread when initialOwner is true.
  explicit MutexObject(bool initialOwner);
  // A named mutex over its claim and device-wide lock; ownedByCaller when the lock
  // was already taken for the calling thread (a new name with initialOwner).
  MutexObject(NameClaim claim, FlockMutex lock, bool ownedByCaller);
  ~MutexObject() override;

  DWORD Wait(const Deadline& deadline) override;
  // Gives up one level of ownership; false when the calling thread is not the owner.
  bool Release();

 private:
  std::mutex mutex;
  std::condition_variable freed;
  pid_t owner = 0;
  unsigned count = 0;
  // A thread of this process owns the mutex or is taking the device-wide lock.
  bool taken = false;
  // Declared before the lock: the lock is given up before the name is.
  std::optional<NameClaim> claim;
  std::optional<FlockMutex> processLock;
};

}  // namespace corv::device
