// The files that device-wide objects keep in the device's run/ folder, and flock on
// them. Every descriptor is close-on-exec: a started program must never inherit a
// lock (a flock belongs to the open file, so an inherited descriptor would hold it
// on in the child).
#pragma once

#include <filesystem>

#include "base/Result.h"
#include "base/UniqueResource.h"

namespace corv::device {

// Opens the file for reading and writing, creating it (and the folder) when missing.
Result<UniqueFd> OpenRunFile(const std::filesystem::path& file);

// flock(2) that resumes after a signal; false when the lock was not taken (errno
// tells why: EWOULDBLOCK for a LOCK_NB request that would wait).
bool Flock(int fd, int operation);

}  // namespace corv::device
