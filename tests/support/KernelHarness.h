// KernelHarness: the kernel and message queues of this process on a temporary
// device, made as a device program makes them, and the kernel's probe program
// installed on the device.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/system/clock/DeviceClock.h"
#include "device/system/clock/DeviceConfig.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/files/Journal.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "support/TempDevice.h"

namespace corv::test {

// The device path at which InstallProbe puts the probe program.
inline constexpr char16_t kProbePath[] = u"\\Program Files\\Corvane\\Probe.exe";

// A started probe: killed, if it still runs, and its handles closed when the test
// ends, whatever happened in it.
class ProbeProcess {
 public:
  ProbeProcess(device::DeviceKernel& kernel, const PROCESS_INFORMATION& information);
  ~ProbeProcess();
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  bool Started() const { return information.hProcess != nullptr; }
  HANDLE Process() const { return information.hProcess; }
  HANDLE Thread() const { return information.hThread; }
  pid_t Pid() const { return static_cast<pid_t>(information.dwProcessId); }
  // Kills it (SIGKILL) and waits for its end.
  void Kill();
  // Waits up to 10 s for its end; its exit code, or STILL_ACTIVE.
  DWORD WaitForExit();

 private:
  device::DeviceKernel& kernel;
  PROCESS_INFORMATION information;
};

class KernelHarness {
 public:
  explicit KernelHarness(const TempDevice& device);

  device::DeviceKernel& Kernel() { return kernel; }
  device::DeviceMessageQueue& Queues() { return queues; }

  // Copies a program or library of the build's bin/ folder into the device's object
  // store at the path relative to fs/.
  static void Install(const TempDevice& device, const std::string& built,
                      const std::filesystem::path& relative);
  // Installs the probe program at kProbePath.
  static void InstallProbe(const TempDevice& device);

  // Starts the probe with the command line (a failed start fails the test).
  std::unique_ptr<ProbeProcess> StartProbe(const std::u16string& commandLine);

 private:
  device::DeviceRoot root;
  device::DeviceConfig config;
  device::DeviceClock clock;
  device::Journal journal;
  device::DeviceMessageQueue queues;
  device::DeviceKernel kernel;
};

// Waits for a Debug event of the device whose text is the given one.
bool WaitForDebugText(const TempDevice& device, const std::string& text);

}  // namespace corv::test
