// Runs the built corvdevice program on a test's device, as a user would, and keeps
// what it printed; and a device kept running for the length of a test.
#pragma once

#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDevice.h"

namespace corv::test {

// corvdevice --device DIR ARGS..., waited for.
ProgramRun Corvdevice(const TempDevice& device, const std::vector<std::string>& arguments);

// The path of a program or library of the build, e.g. BuiltFile("CVSvcStart").
std::string BuiltFile(const std::string& name);

// Copies a built file into the device's fs/ at a device path such as
// "\Program Files\Corvane\CVSvcStart.exe", as the installer would.
void InstallOnDevice(const TempDevice& device, const std::string& builtName,
                     const std::u16string& devicePath);

// Starts the device for the length of a scope and stops it afterwards.
class RunningDevice {
 public:
  explicit RunningDevice(const TempDevice& device);
  ~RunningDevice();
  RunningDevice(const RunningDevice&) = delete;
  RunningDevice& operator=(const RunningDevice&) = delete;

 private:
  const TempDevice& device;
};

}  // namespace corv::test
