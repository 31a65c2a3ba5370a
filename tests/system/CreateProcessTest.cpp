// CreateProcessW on a temporary device: the program installed in the device runs
// with its command line and device path, is journaled, and its exit code comes
// back; paths the device refuses or that hold no program fail quietly.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/KernelHarness.h"
#include "support/WaitUntil.h"

namespace corv::test {
namespace {

// Starts a probe program through DeviceKernel::CreateProcessW and checks the results from three
// sides: the handles and exit codes the kernel returns, the debug text the probe writes, and the
// ProcessStart events in the device's journal. SetUp runs after the members are built, so the
// probe is installed in a device that already exists. The members depend on each other in order,
// device, harness, then kernel, and must stay declared that way. Probes are real host processes,
// which lets the last test check for zombies with kill.
class CreateProcess : public testing::Test {
 protected:
  void SetUp() override { KernelHarness::InstallProbe(device); }
  TempDevice device;
  KernelHarness harness{device};
  device::DeviceKernel& kernel = harness.Kernel();
};

TEST_F(CreateProcess, RunsTheInstalledProgramWithItsCommandLineAndDevicePath) {
  // A named string rather than a literal, because CreateProcessW takes a writable command line.
  // The 7 comes back as the exit code, and the accented letter checks the conversion to UTF-8,
  // where U+00E9 becomes the bytes C3 A9.
  std::u16string commandLine = u"report 7 caf\u00e9";
  PROCESS_INFORMATION information;
  // The path is matched without regard to case; the program is told its own spelling.
  ASSERT_TRUE(kernel.CreateProcessW(u"\\program files\\CORVANE\\probe.exe", commandLine.data(),
                                    nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                    &information))
      << "error " << kernel.GetLastError();
  ProbeProcess probe(kernel, information);
  EXPECT_NE(information.dwProcessId, 0u);
  // The main thread shares the id of its process, as on Linux.
  EXPECT_EQ(information.dwThreadId, information.dwProcessId);
  EXPECT_EQ(probe.WaitForExit(), 7u);
  DWORD threadCode = 0;
  // A wait of 0 ms is enough: the process has already ended, so its thread handle must be signaled
  // too and report the same exit code.
  EXPECT_EQ(kernel.WaitForSingleObject(information.hThread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.GetExitCodeThread(information.hThread, &threadCode), TRUE);
  EXPECT_EQ(threadCode, 7u);

  EXPECT_TRUE(WaitForDebugText(device, "cmdline=report 7 caf\xC3\xA9"));
  EXPECT_TRUE(WaitForDebugText(device, "module=\\Program Files\\Corvane\\Probe.exe"));
  EXPECT_TRUE(WaitForDebugText(device, "self=\\Program Files\\Corvane\\Probe.exe"))
      << "the program's own module counts as the program";
  auto starts = device.Events("ProcessStart");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].value("path", ""), "\\Program Files\\Corvane\\Probe.exe");
  EXPECT_EQ(starts[0].value("cmdline", ""), "report 7 caf\xC3\xA9");
  // Names the process that made the call, not the one started.
  EXPECT_EQ(starts[0].value("process", ""), "test");
}

TEST_F(CreateProcess, WithoutCommandLineTheProgramGetsAnEmptyOne) {
  PROCESS_INFORMATION information;
  ASSERT_TRUE(kernel.CreateProcessW(kProbePath, nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, nullptr, &information));
  ProbeProcess probe(kernel, information);
  EXPECT_EQ(probe.WaitForExit(), 0u);
  EXPECT_TRUE(WaitForDebugText(device, "cmdline="));
  // The fallback "?" tells a missing field from an empty one; only a recorded empty command line
  // passes.
  EXPECT_EQ(device.Events("ProcessStart").at(0).value("cmdline", "?"), "");
}

TEST_F(CreateProcess, RefusedOrMissingProgramsFailQuietly) {
  // Makes \Windows an existing folder, so its case fails with ERROR_ACCESS_DENIED and not as a
  // missing file.
  std::filesystem::create_directories(device.Root().FsDir() / "Windows");
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\Program Files\\Corvane\\Missing.exe", ERROR_FILE_NOT_FOUND},
      {u"\\No Such Folder\\Probe.exe", ERROR_FILE_NOT_FOUND},
      {u"\\Program Files\\Corvane\\..\\Corvane\\Probe.exe", ERROR_INVALID_NAME},
      {u"\\..\\fs\\Program Files\\Corvane\\Probe.exe", ERROR_INVALID_NAME},
      {u"Probe.exe", ERROR_INVALID_NAME},
      {u"\\Windows", ERROR_ACCESS_DENIED},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION information;
    std::u16string commandLine = u"report 0";
    EXPECT_EQ(kernel.CreateProcessW(c.path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, nullptr, &information),
              FALSE);
    // Read straight after the call, before another kernel call can replace the code.
    EXPECT_EQ(kernel.GetLastError(), c.error);
    EXPECT_EQ(information.hProcess, nullptr);
  }
  EXPECT_TRUE(device.Events("ProcessStart").empty()) << "a failed start journals nothing";
}

TEST_F(CreateProcess, ARunningProgramIsStillActiveUntilKilled) {
  auto probe = harness.StartProbe(u"sleep");
  DWORD code = 0;
  EXPECT_EQ(kernel.GetExitCodeProcess(probe->Process(), &code), TRUE);
  // STILL_ACTIVE is reported through the code while the call itself succeeds, so the return value
  // alone does not show that a program has ended.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(kernel.WaitForSingleObject(probe->Process(), 20), WAIT_TIMEOUT);
  probe->Kill();
  EXPECT_EQ(kernel.GetExitCodeProcess(probe->Process(), &code), TRUE);
  // A process killed by a signal reports 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(code, 128u + SIGKILL);
}

// True once the process is gone for good, reaped and no zombie.
bool WaitUntilReaped(pid_t pid) {
  // Signal 0 delivers nothing and only tests whether the pid exists. A zombie still exists, so
  // ESRCH appears only after its exit status was collected.
  return test::WaitUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; },
                         std::chrono::seconds(10), std::chrono::milliseconds(10));
}

TEST_F(CreateProcess, AChildNobodyWaitsForIsReaped) {
  // Covers a program that ends by itself and one that is killed after both its handles are closed.
  // In neither case does the test wait through the kernel, so the reaping must happen without a
  // caller's help.
  for (const char16_t* commandLine : {u"report 0", u"sleep"}) {
    std::u16string text = commandLine;
    PROCESS_INFORMATION information;
    ASSERT_TRUE(kernel.CreateProcessW(kProbePath, text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, nullptr, &information));
    pid_t pid = static_cast<pid_t>(information.dwProcessId);
    kernel.CloseHandle(information.hThread);
    kernel.CloseHandle(information.hProcess);
    if (text == u"sleep") ::kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntilReaped(pid)) << "pid " << pid << " stays a zombie";
  }
}

}  // namespace
}  // namespace corv::test
