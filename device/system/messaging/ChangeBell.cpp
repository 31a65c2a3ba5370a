/*
 * Turns the closing of a file into a wake-up across processes: Ring closes the bell file, the
 * descriptor from Listen becomes readable, and Drain empties it for the next wait.
 */
#include "device/system/messaging/ChangeBell.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace corv::device {
namespace {

constexpr const char* kBellFile = "messaging.bell";

}  // namespace

ChangeBell::ChangeBell(std::filesystem::path runDir) : runDir(std::move(runDir)) {}

void ChangeBell::Ring() const {
  // Closing a file opened for writing is what the watchers wait for.
  UniqueFd bell(::open((runDir / kBellFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  // The open fails when the folder is missing, so the folder is made and the open tried once more.
  if (!bell) {
    std::error_code ignored;
    std::filesystem::create_directories(runDir, ignored);
    bell.Reset(::open((runDir / kBellFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
}

Result<UniqueFd> ChangeBell::Listen() const {
  UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch) return Error{"cannot watch for changes of the message stores"};
  std::error_code ignored;
  std::filesystem::create_directories(runDir, ignored);
  if (::inotify_add_watch(watch.Get(), runDir.c_str(), IN_CLOSE_WRITE) < 0) {
    return Error{"cannot watch " + runDir.string()};
  }
  return watch;
}

void ChangeBell::Drain(int fd) {
  alignas(inotify_event) char buffer[4096];
  // Listen makes the descriptor non-blocking, so the read fails once no events are left; on a
  // blocking one this loop would hang.
  while (::read(fd, buffer, sizeof(buffer)) > 0) {
  }
}

}  // namespace corv::device
