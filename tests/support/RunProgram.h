// RunProgram for tests: the device's program runner, a failure to run at all being an
// exception that fails the test.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "device/system/process/RunProgram.h"

namespace corv::test {

using device::ProgramRun;

inline ProgramRun RunProgram(const std::string& program,
                             const std::vector<std::string>& arguments) {
  auto run = device::RunProgram(program, arguments);
  if (!run) throw std::runtime_error(run.ErrorMessage());
  return *run;
}

}  // namespace corv::test
