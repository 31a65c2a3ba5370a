#include "device/system/MutexObject.h"

#include <unistd.h>

namespace corv::device {

MutexObject::MutexObject(bool initialOwner) {
  if (initialOwner) {
    owner = ::gettid();
    count = 1;
    taken = true;
  }
}

MutexObject::MutexObject(NameClaim claim, FlockMutex lock, bool ownedByCaller)
    : claim(std::move(claim)), processLock(std::move(lock)) {
  if (ownedByCaller) {
    owner = ::gettid();
    count = 1;
    taken = true;
  }
}

// The last handle closed while a thread still owned the mutex: the descriptor closes
// with the owner's marker set, so the next owner in another process is told that the
// mutex was abandoned.
MutexObject::~MutexObject() = default;

DWORD MutexObject::Wait(const Deadline& deadline) {
  pid_t self = ::gettid();
  std::unique_lock lock(mutex);
  if (owner == self) {
    ++count;
    return WAIT_OBJECT_0;
  }
  auto isFree = [&] { return !taken; };
  if (deadline.IsInfinite()) {
    freed.wait(lock, isFree);
  } else if (!freed.wait_until(lock, deadline.End(), isFree)) {
    return WAIT_TIMEOUT;
  }
  taken = true;
  FlockMutex::Outcome outcome = FlockMutex::Outcome::Acquired;
  if (processLock) {
    lock.unlock();
    outcome = processLock->Acquire(deadline);
    lock.lock();
  }
  if (outcome == FlockMutex::Outcome::TimedOut || outcome == FlockMutex::Outcome::Failed) {
    taken = false;
    freed.notify_one();
    return outcome == FlockMutex::Outcome::TimedOut ? WAIT_TIMEOUT : WAIT_FAILED;
  }
  owner = self;
  count = 1;
  return outcome == FlockMutex::Outcome::Abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool MutexObject::Release() {
  std::lock_guard lock(mutex);
  if (owner != ::gettid() || count == 0) return false;
  if (--count > 0) return true;
  if (processLock) processLock->Release();
  owner = 0;
  taken = false;
  freed.notify_one();
  return true;
}

}  // namespace corv::device
