/*
 * Runs built programs against the folder of a test's device and copies built files into its file
 * system. RunningDevice sends start and stop through Corvdevice, which puts the device option
 * ahead of the caller's arguments.
 */
#include "support/Corvdevice.h"

#include <filesystem>
#include <stdexcept>

namespace corv::test {

std::string BuiltFile(const std::string& name) { return std::string(CORVANE_BIN_DIR) + "/" + name; }

ProgramRun Corvdevice(const TempDevice& device, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"--device", device.Path().string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram(BuiltFile("corvdevice"), all);
}

void InstallOnDevice(const TempDevice& device, const std::string& builtName,
                     const std::u16string& devicePath) {
  auto host = device.Root().ToHostPath(devicePath);
  if (!host) throw std::runtime_error(host.ErrorMessage());
  // copy_file makes no folders, so the parents must exist first.
  std::filesystem::create_directories(host->parent_path());
  std::filesystem::copy_file(BuiltFile(builtName), *host,
                             std::filesystem::copy_options::overwrite_existing);
}

RunningDevice::RunningDevice(const TempDevice& device) : device(device) {
  ProgramRun started = Corvdevice(device, {"start"});
  // A throwing constructor skips the destructor, so no stop follows a failed start.
  if (started.exitCode != 0) throw std::runtime_error("device did not start: " + started.err);
}

RunningDevice::~RunningDevice() { Corvdevice(device, {"stop"}); }

}  // namespace corv::test
