// RunProgram: runs a host program to its end, as a user would from a shell, with no
// input, and gives its exit status and what it printed.
#pragma once

#include <string>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

struct ProgramRun {
  // The exit status; 128 plus the signal's number when a signal ended it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

CORV_SYSTEM_API Result<ProgramRun> RunProgram(const std::string& program,
                                              const std::vector<std::string>& arguments);

}  // namespace corv::device
