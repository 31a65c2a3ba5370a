/*
 * Lets threads wait for a routine's end: Finish stores the result under the mutex that Wait and
 * ExitCode take.
 */
#include "device/system/kernel/ThreadObject.h"

namespace corv::device {

DWORD ThreadObject::Wait(const Deadline& deadline) {
  std::unique_lock lock(mutex);
  auto isDone = [&] { return done; };
  if (deadline.IsInfinite()) {
    finished.wait(lock, isDone);
    return WAIT_OBJECT_0;
  }
  return finished.wait_until(lock, deadline.End(), isDone) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD ThreadObject::ExitCode() {
  std::lock_guard lock(mutex);
  return code;
}

void ThreadObject::Finish(DWORD exitCode) {
  std::lock_guard lock(mutex);
  code = exitCode;
  // The flag, not the code, ends a wait, as a routine may itself return STILL_ACTIVE.
  done = true;
  finished.notify_all();
}

}  // namespace corv::device
