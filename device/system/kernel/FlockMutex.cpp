/*
 * Combines an flock, which the system drops when its holder dies, with a marker byte that survives
 * the death. Acquire reads the marker under the lock before setting it; Release clears it, while
 * Abandon leaves it for the next owner to find.
 */
#include "device/system/kernel/FlockMutex.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "device/system/kernel/RunFile.h"

namespace corv::device {
namespace {

constexpr char kOwned = '1';
constexpr char kFree = '0';
constexpr auto kFirstBackOff = std::chrono::milliseconds(1);
constexpr auto kLongestBackOff = std::chrono::milliseconds(16);

}  // namespace

Result<FlockMutex> FlockMutex::Open(const std::filesystem::path& file) {
  auto fd = OpenRunFile(file);
  if (!fd) return Error{fd.ErrorMessage()};
  return FlockMutex(std::move(*fd));
}

FlockMutex::Outcome FlockMutex::Acquire(const Deadline& deadline) {
  if (deadline.IsInfinite()) {
    if (!Flock(fd.Get(), LOCK_EX)) return Outcome::Failed;
  } else {
    auto backOff = kFirstBackOff;
    // The try comes before the deadline check, so a zero timeout still gets one attempt. Waits run
    // 1, 2, 4, 8, then 16 ms, each cut to the time left.
    while (!Flock(fd.Get(), LOCK_EX | LOCK_NB)) {
      if (errno != EWOULDBLOCK) return Outcome::Failed;
      auto left = deadline.Remaining();
      if (left.count() == 0) return Outcome::TimedOut;
      std::this_thread::sleep_for(std::min(backOff, left));
      backOff = std::min(backOff * 2, kLongestBackOff);
    }
  }
  char marker = kFree;
  // A new, empty file reads 0 bytes and so counts as free.
  bool abandoned = ::pread(fd.Get(), &marker, 1, 0) == 1 && marker == kOwned;
  if (!WriteMarker(kOwned)) {
    Flock(fd.Get(), LOCK_UN);
    return Outcome::Failed;
  }
  return abandoned ? Outcome::Abandoned : Outcome::Acquired;
}

void FlockMutex::Release() {
  // Cleared while still locked; afterwards it could wipe the next owner's marker.
  WriteMarker(kFree);
  Flock(fd.Get(), LOCK_UN);
}

void FlockMutex::Abandon() { Flock(fd.Get(), LOCK_UN); }

Result<void> FlockMutex::ClearMarker() {
  if (!WriteMarker(kFree)) return Error{"cannot clear the owner's marker of a mutex"};
  return {};
}

bool FlockMutex::WriteMarker(char value) {
  while (true) {
    ssize_t written = ::pwrite(fd.Get(), &value, 1, 0);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace corv::device
