#include "device/system/kernel/MutexObject.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace corv::device {
namespace {

// The mutexes the thread has owned since it last had none. When the thread ends,
// those it still owns are abandoned; ones that have gone meanwhile are skipped.
class OwnedByThread {
 public:
  ~OwnedByThread() {
    pid_t self = ::gettid();
    for (auto& entry : owned) {
      if (auto mutex = entry.lock()) mutex->Abandon(self);
    }
  }
  void Add(std::weak_ptr<MutexObject> mutex) {
    std::erase_if(owned, [](const auto& entry) { return entry.expired(); });
    owned.push_back(std::move(mutex));
  }
  void Remove(const MutexObject* mutex) {
    std::erase_if(owned, [mutex](const auto& entry) {
      auto live = entry.lock();
      return live == nullptr || live.get() == mutex;
    });
  }

 private:
  std::vector<std::weak_ptr<MutexObject>> owned;
};

thread_local OwnedByThread ownedByThisThread;

}  // namespace

MutexObject::MutexObject(NameClaim claim, FlockMutex lock)
    : claim(std::move(claim)), processLock(std::move(lock)) {}

// The last handle closed while a thread still owned the mutex: the descriptor closes
// with the owner's marker set, so the next owner in another process is told that the
// mutex was abandoned.
MutexObject::~MutexObject() = default;

void MutexObject::BecomeOwnerLocked(pid_t self) {
  owner = self;
  count = 1;
  taken = true;
  ownedByThisThread.Add(weak_from_this());
}

void MutexObject::OwnAtCreation() {
  std::lock_guard lock(mutex);
  BecomeOwnerLocked(::gettid());
}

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
  } else if (abandoned) {
    outcome = FlockMutex::Outcome::Abandoned;
    abandoned = false;
  }
  if (outcome == FlockMutex::Outcome::TimedOut || outcome == FlockMutex::Outcome::Failed) {
    taken = false;
    freed.notify_one();
    return outcome == FlockMutex::Outcome::TimedOut ? WAIT_TIMEOUT : WAIT_FAILED;
  }
  BecomeOwnerLocked(self);
  return outcome == FlockMutex::Outcome::Abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool MutexObject::Release() {
  std::lock_guard lock(mutex);
  if (owner != ::gettid() || count == 0) return false;
  if (--count > 0) return true;
  if (processLock) processLock->Release();
  owner = 0;
  taken = false;
  ownedByThisThread.Remove(this);
  freed.notify_one();
  return true;
}

void MutexObject::Abandon(pid_t endingThread) {
  std::lock_guard lock(mutex);
  if (owner != endingThread || count == 0) return;
  if (processLock) {
    processLock->Abandon();
  } else {
    abandoned = true;
  }
  owner = 0;
  count = 0;
  taken = false;
  freed.notify_one();
}

}  // namespace corv::device
