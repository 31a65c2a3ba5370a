/*
 * Opens lock and state files, making the folder on demand, and retries interrupted flock calls.
 */
#include "device/system/kernel/RunFile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace corv::device {

Result<UniqueFd> OpenRunFile(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd && errno == ENOENT) {
    std::error_code ignored;
    // A failure here is not reported by itself: the second open then fails and gives the error.
    std::filesystem::create_directories(file.parent_path(), ignored);
    fd.Reset(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  }
  if (!fd) return Error{"cannot open " + file.string() + ": " + std::strerror(errno)};
  return fd;
}

bool Flock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace corv::device
