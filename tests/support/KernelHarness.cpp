/*
 * Runs the device kernel inside the test's own process and starts a probe program through it as a
 * separate process. A test first installs the probe into the device's object store, then
 * StartProbe launches it and hands back a ProbeProcess. That object borrows the harness's kernel
 * by reference, so the harness must outlive it. WaitForDebugText looks for results in the device's
 * journal.
 */
#include "support/KernelHarness.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace corv::test {

KernelHarness::KernelHarness(const TempDevice& device)
    : root(device.Path()),
      config(root.ConfigFile()),
      clock(config),
      journal(root.JournalFile(), clock, "test"),
      kernel(root, journal, queues) {}

void KernelHarness::Install(const TempDevice& device, const std::string& built,
                            const std::filesystem::path& relative) {
  std::filesystem::path target = device.Root().FsDir() / relative;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / built, target,
                             std::filesystem::copy_options::overwrite_existing);
}

void KernelHarness::InstallProbe(const TempDevice& device) {
  Install(device, "corv_kernel_probe", "Program Files/Corvane/Probe.exe");
}

std::unique_ptr<ProbeProcess> KernelHarness::StartProbe(const std::u16string& commandLine) {
  // CreateProcessW takes a mutable command line, so it gets a copy and the caller's string stays
  // untouched.
  std::u16string writable = commandLine;
  PROCESS_INFORMATION information;
  EXPECT_TRUE(kernel.CreateProcessW(kProbePath, writable.data(), nullptr, nullptr, FALSE, 0,
                                    nullptr, nullptr, nullptr, &information))
      << "error " << kernel.GetLastError();
  return std::make_unique<ProbeProcess>(kernel, information);
}

ProbeProcess::ProbeProcess(device::DeviceKernel& kernel, const PROCESS_INFORMATION& information)
    : kernel(kernel), information(information) {}

ProbeProcess::~ProbeProcess() {
  if (!Started()) return;
  Kill();
  // The handles close last because Kill still queries and waits on hProcess.
  kernel.CloseHandle(information.hThread);
  kernel.CloseHandle(information.hProcess);
}

void ProbeProcess::Kill() {
  if (!Started()) return;
  DWORD code = STILL_ACTIVE;
  kernel.GetExitCodeProcess(information.hProcess, &code);
  // Only a process that still reports STILL_ACTIVE is signalled, so a Kill after a normal exit, or
  // the destructor's Kill after an explicit one, just waits on the ended process.
  if (code == STILL_ACTIVE) ::kill(Pid(), SIGKILL);
  EXPECT_EQ(kernel.WaitForSingleObject(information.hProcess, 10000), WAIT_OBJECT_0);
}

DWORD ProbeProcess::WaitForExit() {
  if (!Started() || kernel.WaitForSingleObject(information.hProcess, 10000) != WAIT_OBJECT_0) {
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  kernel.GetExitCodeProcess(information.hProcess, &code);
  return code;
}

bool WaitForDebugText(const TempDevice& device, const std::string& text) {
  return device.WaitForJournal([&](const std::vector<JournalEntry>& entries) {
    for (const auto& entry : entries) {
      if (entry.value("event", "") == "Debug" && entry.value("text", "") == text) return true;
    }
    return false;
  });
}

}  // namespace corv::test
