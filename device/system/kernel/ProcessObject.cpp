/*
 * Turns a child process into a waitable object through its pidfd. Wait and ExitCode both go
 * through TryReap, which asks without blocking and keeps the code it finds; Wait polls the pidfd
 * between tries.
 */
#include "device/system/kernel/ProcessObject.h"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "device/system/kernel/ChildReaper.h"
#include "platform/Kernel.h"

namespace corv::device {

ProcessObject::ProcessObject(pid_t pid, UniqueFd pidfd) : pid(pid), pidfd(std::move(pidfd)) {}

ProcessObject::~ProcessObject() {
  if (!exitCode) ChildReaper::Instance().Adopt(std::move(pidfd));
}

DWORD ProcessObject::Wait(const Deadline& deadline) {
  while (true) {
    if (TryReap()) return WAIT_OBJECT_0;
    int timeout = -1;
    if (!deadline.IsInfinite()) {
      auto left = deadline.Remaining().count();
      if (left == 0) return WAIT_TIMEOUT;
      timeout = static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
    }
    pollfd entry{pidfd.Get(), POLLIN, 0};
    // An interrupted or timed-out poll loops back, and the time left is worked out afresh.
    if (::poll(&entry, 1, timeout) < 0 && errno != EINTR) return WAIT_FAILED;
  }
}

DWORD ProcessObject::ExitCode() { return TryReap() ? *exitCode : STILL_ACTIVE; }

bool ProcessObject::TryReap() {
  std::lock_guard lock(mutex);
  // A child can be reaped only once, so the stored code answers later calls.
  if (exitCode) return true;
  siginfo_t info{};
  if (::waitid(P_PIDFD, static_cast<id_t>(pidfd.Get()), &info, WEXITED | WNOHANG) != 0) {
    if (errno != ECHILD) return false;
    // Reaped behind the kernel's back (a handler of SIGCHLD): ended, code unknown.
    exitCode = 0xFFFFFFFF;
    return true;
  }
  if (info.si_pid == 0) return false;
  // An exit with status 3 gives 3; death by signal 9 gives 137.
  exitCode = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                        : 128 + static_cast<DWORD>(info.si_status);
  return true;
}

}  // namespace corv::device
