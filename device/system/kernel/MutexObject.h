// MutexObject: a mutex with the platform's ownership rules: owned by one thread at a
// time, recursively (the owner may wait again and releases as often), released only
// by its owner. A named mutex adds the device-wide lock (FlockMutex) and the claim
// on its name; an unnamed one is local to the process. Within the process the
// threads queue on a condition variable, so only one of them at a time goes for the
// device-wide lock. A thread that ends while it owns a mutex abandons it: the next
// owner, in this process or another, is told so by WAIT_ABANDONED, as on the phone.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "device/system/kernel/FlockMutex.h"
#include "device/system/kernel/KernelObject.h"
#include "device/system/kernel/NameClaim.h"

namespace corv::device {

class MutexObject final : public KernelObject, public std::enable_shared_from_this<MutexObject> {
 public:
  // An unnamed mutex, unowned.
  MutexObject() = default;
  // A named mutex over its claim and device-wide lock, unowned.
  MutexObject(NameClaim claim, FlockMutex lock);
  ~MutexObject() override;

  // Makes the calling thread the owner of a mutex that it has just made (initialOwner);
  // for a named one the device-wide lock is already taken.
  void OwnAtCreation();
  DWORD Wait(const Deadline& deadline) override;
  // Gives up one level of ownership; false when the calling thread is not the owner.
  bool Release();
  // Called as the thread ends: frees the mutex if that thread still owns it, leaving
  // the next owner to learn that it was abandoned.
  void Abandon(pid_t endingThread);

 private:
  std::mutex mutex;
  std::condition_variable freed;
  pid_t owner = 0;
  unsigned count = 0;
  // A thread of this process owns the mutex or is taking the device-wide lock.
  bool taken = false;
  // An unnamed mutex was abandoned and not yet owned again (a named one keeps this in
  // its device-wide lock's marker).
  bool abandoned = false;
  // Declared before the lock: the lock is given up before the name is.
  std::optional<NameClaim> claim;
  std::optional<FlockMutex> processLock;

  // Records the calling thread as the owner, with one level of ownership.
  void BecomeOwnerLocked(pid_t self);
};

}  // namespace corv::device
