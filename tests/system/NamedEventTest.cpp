// Events: manual and automatic reset in one process; named events across real
// processes of one device, with the shell-ready event's contract.
#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include "support/KernelHarness.h"

namespace corv::test {
namespace {

// Takes events through creation, waits, set, reset, opening by name and closing, first with
// threads of one process and then with probe processes on the same device. The parameterised test
// runs one sequence over both reset modes, named and unnamed. The name tests rest on one rule: a
// name exists while some process holds a handle to it. Where a probe has to be ready first, the
// test waits for its debug text before it acts.
constexpr char16_t kShellReady[] = u"SYSTEM/ShellAPIReady";

struct ResetCase {
  const char16_t* name;
  BOOL manualReset;
};

// GoogleTest finds this through the namespace of ResetCase and uses it to print the parameter;
// without it the raw bytes would be shown.
void PrintTo(const ResetCase& c, std::ostream* out) {
  *out << (c.name == nullptr ? "unnamed" : "named") << (c.manualReset ? " manual" : " automatic");
}

class EventReset : public testing::TestWithParam<ResetCase> {};

TEST_P(EventReset, FollowsItsResetMode) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  const ResetCase& c = GetParam();
  HANDLE event = kernel.CreateEventW(nullptr, c.manualReset, TRUE, c.name);
  ASSERT_NE(event, nullptr);

  EXPECT_EQ(kernel.WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "created set";
  // The wait before took the signal of an automatic event, so a second one times out; a manual
  // event stays set until ResetEvent.
  EXPECT_EQ(kernel.WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  EXPECT_EQ(kernel.ResetEvent(event), TRUE);
  EXPECT_EQ(kernel.WaitForSingleObject(event, 20), WAIT_TIMEOUT);

  // A waiter in another thread is woken by SetEvent.
  DWORD woken = WAIT_FAILED;
  // Either order passes: if SetEvent runs before the thread waits, the event stays set until the
  // wait finds it.
  std::thread waiter([&] { woken = kernel.WaitForSingleObject(event, 10000); });
  EXPECT_EQ(kernel.SetEvent(event), TRUE);
  waiter.join();
  EXPECT_EQ(woken, WAIT_OBJECT_0);
  EXPECT_EQ(kernel.WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT)
      << "an automatic-reset event lets one waiter through";
  kernel.CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Modes, EventReset,
                         testing::Values(ResetCase{nullptr, TRUE}, ResetCase{nullptr, FALSE},
                                         ResetCase{kShellReady, TRUE},
                                         ResetCase{u"Auto reset", FALSE}));

TEST(NamedEvent, OpensOnlyWhileSomeoneHoldsTheName) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  EXPECT_EQ(kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, kShellReady), nullptr);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE created = kernel.CreateEventW(nullptr, TRUE, FALSE, kShellReady);
  // The failed open left ERROR_FILE_NOT_FOUND, so creating a new event has to clear it.
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE opened = kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, kShellReady);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(kernel.WaitForSingleObject(opened, 0), WAIT_TIMEOUT) << "not ready yet";
  kernel.SetEvent(created);
  EXPECT_EQ(kernel.WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  // Asks for automatic reset and unset, both ignored because the name exists. The extra handle is
  // closed in the same statement, so the error read next also has to survive a successful
  // CloseHandle.
  kernel.CloseHandle(kernel.CreateEventW(nullptr, FALSE, FALSE, kShellReady));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(kernel.WaitForSingleObject(opened, 0), WAIT_OBJECT_0)
      << "opening an existing event leaves its state and mode alone";

  // Both handles must go before the name does; opened alone would keep it.
  kernel.CloseHandle(created);
  kernel.CloseHandle(opened);
  EXPECT_EQ(kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, kShellReady), nullptr);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE anew = kernel.CreateEventW(nullptr, TRUE, FALSE, kShellReady);
  EXPECT_EQ(kernel.WaitForSingleObject(anew, 0), WAIT_TIMEOUT) << "a new name starts as created";
  kernel.CloseHandle(anew);
}

class NamedEventAcrossProcesses : public testing::Test {
 protected:
  void SetUp() override { KernelHarness::InstallProbe(device); }
  TempDevice device;
  KernelHarness harness{device};
  device::DeviceKernel& kernel = harness.Kernel();
};

TEST_F(NamedEventAcrossProcesses, SetInOneProcessWakesAWaiterInAnother) {
  HANDLE event = kernel.CreateEventW(nullptr, FALSE, FALSE, u"MailArrived");
  auto waiter = harness.StartProbe(u"wait-event MailArrived 10000");
  // The event exists before the probe starts, and the set is held back until the probe reports, so
  // it does not fall in the probe's start-up.
  ASSERT_TRUE(WaitForDebugText(device, "waiting MailArrived"));
  EXPECT_EQ(kernel.SetEvent(event), TRUE);
  EXPECT_EQ(waiter->WaitForExit(), 0u) << "woken by the set, not by its time-out";
  kernel.CloseHandle(event);
}

TEST_F(NamedEventAcrossProcesses, AWaiterHereIsWokenByAnotherProcess) {
  HANDLE event = kernel.CreateEventW(nullptr, TRUE, FALSE, u"MailArrived");
  DWORD woken = WAIT_FAILED;
  std::thread waiter([&] { woken = kernel.WaitForSingleObject(event, 10000); });
  // The probe may set the event before the thread waits; manual reset keeps it set, so the wait
  // succeeds either way.
  auto setter = harness.StartProbe(u"set-event MailArrived");
  EXPECT_EQ(setter->WaitForExit(), 0u);
  waiter.join();
  EXPECT_EQ(woken, WAIT_OBJECT_0);
  kernel.CloseHandle(event);
}

TEST_F(NamedEventAcrossProcesses, ShellReadyEventLivesWithTheProcessThatHoldsIt) {
  EXPECT_EQ(kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, kShellReady), nullptr);
  auto host = harness.StartProbe(u"hold-event SYSTEM/ShellAPIReady");
  ASSERT_TRUE(WaitForDebugText(device, "holding SYSTEM/ShellAPIReady"));
  HANDLE ready = kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, kShellReady);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(kernel.WaitForSingleObject(ready, 0), WAIT_OBJECT_0);
  // Closed before the kill: a handle held here would keep the name alive, and the open that
  // follows would succeed.
  kernel.CloseHandle(ready);

  host->Kill();
  EXPECT_EQ(kernel.OpenEventW(EVENT_ALL_ACCESS, FALSE, kShellReady), nullptr);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace corv::test
