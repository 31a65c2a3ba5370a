/*
 * Waits for adopted children on one background thread and reaps each as its pidfd reports its end.
 * Adopt, the destructor and the thread share the list and the stop flag under the mutex. The
 * eventfd interrupts a running poll, so the thread takes the lock again and sees a new child or
 * the stop.
 */
#include "device/system/kernel/ChildReaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corv::device {
namespace {

// True when the child of the pidfd has ended and is reaped now.
bool Reaped(int pidfd) {
  siginfo_t info{};
  // With WNOHANG a child that still runs is also a success, told apart by si_pid staying zero.
  if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) != 0) {
    return errno != EINTR;  // ECHILD: reaped by someone else; nothing left to wait for
  }
  return info.si_pid != 0;
}

}  // namespace

ChildReaper& ChildReaper::Instance() {
  static ChildReaper reaper;
  return reaper;
}

ChildReaper::ChildReaper() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(wake.Get(), &one, sizeof one);
  if (thread.joinable()) thread.join();
}

void ChildReaper::Adopt(UniqueFd pidfd) {
  if (!pidfd || Reaped(pidfd.Get())) return;
  std::lock_guard lock(mutex);
  children.push_back(std::move(pidfd));
  if (!thread.joinable()) {
    thread = std::thread([this] { Run(); });
  } else {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake.Get(), &one, sizeof one);
  }
}

void ChildReaper::Run() {
  std::vector<pollfd> polled;
  while (true) {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      polled.assign(1, pollfd{wake.Get(), POLLIN, 0});
      for (const UniqueFd& child : children) polled.push_back(pollfd{child.Get(), POLLIN, 0});
    }
    // Polls without the mutex; otherwise Adopt would block until some child ended.
    if (::poll(polled.data(), polled.size(), -1) < 0) continue;
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t read = ::read(wake.Get(), &count, sizeof count);
    std::lock_guard lock(mutex);
    // A child adopted during the poll is not in polled and waits for the next round, which reports
    // it at once if it has already ended.
    std::erase_if(children, [&](const UniqueFd& child) {
      for (const pollfd& entry : polled) {
        if (entry.fd == child.Get() && entry.revents != 0) return Reaped(child.Get());
      }
      return false;
    });
  }
}

}  // namespace corv::device
