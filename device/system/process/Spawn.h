// Spawn: the one way the device starts a host process. posix_spawn's file actions and
// attributes are owned here, so that every caller (a device program, a host program
// run to its end, the device host in its own session) gets them released on every
// path and the same fresh signal state.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "device/system/Export.h"

namespace corv::device {

struct SpawnPlan {
  // The host file to run.
  std::string program = {};
  // The whole argument vector, the program's name first.
  std::vector<std::string> arguments = {};
  // The child's environment; this process's when not given.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  // Files opened as the child's descriptors before it runs.
  struct OpenedFile {
    int descriptor;
    std::string path;
    int flags;
    mode_t mode = 0;
  };
  std::vector<OpenedFile> files = {};
  // Descriptors of this process handed to the child under another number.
  struct Duplicate {
    int from;
    int to;
  };
  std::vector<Duplicate> duplicates = {};
  // The child leads a session of its own, so that it outlives its parent's terminal.
  bool newSession = false;
};

// Starts the plan's program: its process identifier, or the errno posix_spawn gave
// (its result is never 0 on failure). The child starts with no signal blocked and
// every signal at its default, whatever the calling thread has set up.
struct Spawned {
  pid_t pid = 0;
  int error = 0;
};
CORV_SYSTEM_API Spawned Spawn(const SpawnPlan& plan);

}  // namespace corv::device
