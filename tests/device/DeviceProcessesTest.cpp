/*
 * Checks that stopping a device ends the programs started on it, and that processes which have
 * already ended are merely forgotten, using a probe program whose argument tells it to sleep or to
 * exit with a given code.
 */
#include "device/system/process/DeviceProcesses.h"

#include <gtest/gtest.h>

#include "support/Corvdevice.h"
#include "support/KernelHarness.h"

namespace corv {
namespace {

TEST(DeviceProcesses, TheDevicesProgramsEndWithIt) {
  test::TempDevice temp;
  test::KernelHarness::InstallProbe(temp);
  test::KernelHarness harness(temp);
  std::unique_ptr<test::ProbeProcess> program;
  {
    test::RunningDevice running(temp);
    program = harness.StartProbe(u"sleep");
    ASSERT_TRUE(program->Started());
    // A wait of 0 only polls: the timeout proves the program was still alive before the device
    // stopped at the end of this scope.
    EXPECT_EQ(harness.Kernel().WaitForSingleObject(program->Process(), 0), WAIT_TIMEOUT);
  }
  EXPECT_EQ(harness.Kernel().WaitForSingleObject(program->Process(), 10000), WAIT_OBJECT_0);
}

TEST(DeviceProcesses, AProcessThatEndedIsLeftAlone) {
  test::TempDevice temp;
  test::KernelHarness::InstallProbe(temp);
  test::KernelHarness harness(temp);
  auto done = harness.StartProbe(u"report 7");
  EXPECT_EQ(done->WaitForExit(), 7u);
  // Its note names a process that is gone (or a zombie): nothing is sent.
  device::EndDeviceProcesses(temp.Root(), std::chrono::milliseconds(100));
  // The notes are removed even when there was no process left to end.
  EXPECT_TRUE(std::filesystem::is_empty(temp.Root().RunDir() / "processes"));
}

}  // namespace
}  // namespace corv
