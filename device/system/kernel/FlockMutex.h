// FlockMutex: the device-wide ownership of a named mutex, an exclusive flock on the
// name's ".lock" file held by the owning process. Byte 0 of the file is the owner's
// marker: set once the lock is taken and cleared before it is given back, so a
// process that takes the lock and finds the marker set knows that the previous owner
// died holding it (the mutex is abandoned). The threads of one process take turns
// before they get here (MutexObject); this class is used by one thread at a time.
#pragma once

#include <filesystem>

#include "base/Result.h"
#include "base/UniqueResource.h"
#include "device/system/kernel/Deadline.h"

namespace corv::device {

class FlockMutex {
 public:
  enum class Outcome { Acquired, Abandoned, TimedOut, Failed };

  static Result<FlockMutex> Open(const std::filesystem::path& file);

  // Takes the lock, waiting until the deadline. A blocking flock when the deadline
  // is infinite, else non-blocking tries with a short back-off.
  Outcome Acquire(const Deadline& deadline);
  // Clears the marker and gives the lock back.
  void Release();
  // Gives the lock back with the marker still set: its owner ended without releasing
  // it, and the next owner is told so.
  void Abandon();
  // Clears a marker left by the last owner of a name that has since gone, so that a
  // name created anew starts unowned and not abandoned.
  Result<void> ClearMarker();

 private:
  explicit FlockMutex(UniqueFd fd) : fd(std::move(fd)) {}
  bool WriteMarker(char value);
  UniqueFd fd;
};

}  // namespace corv::device
