// NameClaim: one process's hold on a device-wide object name (of a named mutex or
// event). A process that has handles to the name holds a shared flock on the name's
// ".handles" file; the name exists while any process holds one, and is gone when
// the last is released, also when its holder crashed. Creation asks for the lock
// exclusively without waiting, under the device's name guard, so that two processes
// never both believe they created a name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Result.h"
#include "base/UniqueResource.h"

namespace corv::device {

struct ClaimedName;

class NameClaim {
 public:
  enum class Mode { CreateOrOpen, OpenExisting };

  // Claims the name whose files start with stem in runDir. prepare(created) runs
  // while the guard is held, so a new name's state is reset before another process
  // can open it; a failing prepare fails the claim.
  static Result<ClaimedName> Claim(const std::filesystem::path& runDir, const std::string& stem,
                                   Mode mode,
                                   const std::function<Result<void>(bool created)>& prepare);

 private:
  explicit NameClaim(UniqueFd fd) : fd(std::move(fd)) {}
  UniqueFd fd;
};

struct ClaimedName {
  // Empty when the mode was OpenExisting and the name does not exist.
  std::optional<NameClaim> claim;
  // True when the name existed before.
  bool existed = false;
};

}  // namespace corv::device
