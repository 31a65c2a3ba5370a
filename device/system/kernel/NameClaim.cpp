#include "device/system/kernel/NameClaim.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "device/system/kernel/RunFile.h"

namespace corv::device {

Result<ClaimedName> NameClaim::Claim(const std::filesystem::path& runDir, const std::string& stem,
                                     Mode mode,
                                     const std::function<Result<void>(bool created)>& prepare) {
  auto guard = OpenRunFile(runDir / "names.guard");
  if (!guard) return Error{guard.ErrorMessage()};
  if (!Flock(guard->Get(), LOCK_EX)) {
    return Error{"cannot lock the device's name guard: " + std::string(std::strerror(errno))};
  }
  // The guard is released when its descriptor closes, on every path out.

  std::filesystem::path file = runDir / (stem + ".handles");
  UniqueFd fd;
  if (mode == Mode::OpenExisting) {
    fd.Reset(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd && errno == ENOENT) return ClaimedName{};
    if (!fd) return Error{"cannot open " + file.string() + ": " + std::strerror(errno)};
  } else {
    auto opened = OpenRunFile(file);
    if (!opened) return Error{opened.ErrorMessage()};
    fd = std::move(*opened);
  }

  bool created = Flock(fd.Get(), LOCK_EX | LOCK_NB);
  if (!created && errno != EWOULDBLOCK) {
    return Error{"cannot lock " + file.string() + ": " + std::strerror(errno)};
  }
  if (created && mode == Mode::OpenExisting) return ClaimedName{};
  if (auto prepared = prepare(created); !prepared) return Error{prepared.ErrorMessage()};
  // Turning the exclusive lock into a shared one is not atomic, but every process
  // that looks at the lock holds the guard, which this one still does.
  if (!Flock(fd.Get(), LOCK_SH)) {
    return Error{"cannot share " + file.string() + ": " + std::strerror(errno)};
  }
  return ClaimedName{NameClaim(std::move(fd)), !created};
}

}  // namespace corv::device
