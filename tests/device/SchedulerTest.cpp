/*
 * Checks starts of a program at a set time: they fire once when the device's clock passes the
 * time, survive until the next boot if the device was down, and are replaced or cancelled by a
 * later call. The tests schedule through the fixture's device object and move the clock with the
 * command line, while a separately started device does the firing. What was started is then read
 * from the journal.
 */
#include <gtest/gtest.h>

#include "device/system/services/DeviceScheduler.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/FixedClock.h"
#include "text/Utf.h"

namespace corv {
namespace {

using test::At;

constexpr const char16_t* kStarter = u"\\Program Files\\Corvane\\CVSvcStart.exe";

class SchedulerTest : public test::DeviceFixture {
 protected:
  // The queue holds one account, "Work", which the started program must name in its
  // MailSyncMessages event.
  void SetUp() override {
    test::InstallOnDevice(temp, "CVSvcStart", kStarter);
    Run({"reg", "set", "HKCU\\Software\\Tessaline Corvane", "AccountQueue", "--multi-sz", "Work"});
  }

  void Run(const std::vector<std::string>& arguments) {
    auto result = test::Corvdevice(temp, arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // Also checks that each start of the program carried the command line "AppRunAtTime", so the
  // count doubles as a check of the argument.
  std::size_t StarterStarts() {
    std::size_t starts = 0;
    for (const auto& event : temp.Events("ProcessStart")) {
      if (event["path"] == ToUtf8(kStarter)) {
        EXPECT_EQ(event["cmdline"], "AppRunAtTime");
        ++starts;
      }
    }
    return starts;
  }

  void Schedule(const char16_t* path, SYSTEMTIME at) {
    ASSERT_TRUE(device->Scheduler().CeRunAppAtTime(path, &at));
  }
};

TEST_F(SchedulerTest, StartsTheProgramOnceWhenTheClockPassesItsTime) {
  Run({"clock", "set", "2026-12-22 06:29:50"});
  test::RunningDevice running(temp);
  Schedule(kStarter, At(2026, 12, 22, 6, 30, 0));
  auto scheduled = temp.Events("CeRunAppAtTime");
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0]["at"], "2026-12-22T06:30:00");
  EXPECT_EQ(device->Scheduler().Pending().Value().size(), 1u);

  // From 06:29:50 this leads to 06:30:05, just past the time set.
  Run({"clock", "advance", "15s"});
  // Waiting for the program's own event, not just its start, shows that it ran far enough to do
  // its work.
  ASSERT_TRUE(temp.WaitForEvents("MailSyncMessages", 1));
  EXPECT_EQ(temp.Events("MailSyncMessages")[0]["account"], "Work");
  EXPECT_EQ(StarterStarts(), 1u);
  EXPECT_TRUE(device->Scheduler().Pending().Value().empty());

  // Once fired, the start is gone: moving the clock on starts nothing more.
  Run({"clock", "advance", "1d"});
  Run({"status"});
  EXPECT_EQ(StarterStarts(), 1u);
}

TEST_F(SchedulerTest, StartDueWhileTheDeviceWasDownFiresAtBoot) {
  Run({"clock", "set", "2026-12-22 07:00"});
  // The time is already half an hour past and no device is running yet, so the start has to be
  // kept on disk until the boot below.
  Schedule(kStarter, At(2026, 12, 22, 6, 30, 0));
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("MailSyncMessages", 1));
  EXPECT_EQ(StarterStarts(), 1u);
}

TEST_F(SchedulerTest, OneStartPerProgramTheLatestTimeWins) {
  Schedule(kStarter, At(2026, 12, 22, 6, 30, 0));
  // The path differs only in case, so it names the same program: its entry moves by 17 seconds and
  // no second one appears.
  Schedule(u"\\PROGRAM FILES\\corvane\\cvsvcstart.exe", At(2026, 12, 22, 6, 30, 17));
  auto pending = device->Scheduler().Pending().Value();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].localTicks, *device::TicksFromFields(At(2026, 12, 22, 6, 30, 17)));
  // A null time cancels the program's pending start.
  ASSERT_TRUE(device->Scheduler().CeRunAppAtTime(kStarter, nullptr));
  EXPECT_TRUE(device->Scheduler().Pending().Value().empty());
}

TEST_F(SchedulerTest, StartNotYetDueWaits) {
  Run({"clock", "set", "2026-12-22 06:00"});
  test::RunningDevice running(temp);
  Schedule(kStarter, At(2026, 12, 22, 6, 30, 0));
  // 06:29 is a minute short of the start, which must still be listed as pending and not have run.
  Run({"clock", "advance", "29m"});
  auto status = test::Corvdevice(temp, {"status"});
  EXPECT_NE(status.out.find("2026-12-22 06:30:00"), std::string::npos) << status.out;
  EXPECT_EQ(StarterStarts(), 0u);
}

}  // namespace
}  // namespace corv
