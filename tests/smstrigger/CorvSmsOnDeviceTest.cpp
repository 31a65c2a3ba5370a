// The SMS trigger as the phone runs it: CorvSMS.dll installed and registered on a
// running device, the settings file written by WriteAccounts, SMS handed in through
// the device's SMS transport, and the deferred sync of the sleep window carried out
// by the scheduler and the starter.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/system/Device.h"
#include "settings/SettingsFile.h"
#include "support/Corvdevice.h"
#include "support/TempDevice.h"

namespace corv {
namespace {

constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";

// Prepares a device that is not yet running: the trigger installed and registered, the starter
// beside it, and two accounts in the settings file. Tests adjust the registry or the clock first,
// and then start the device and send SMS to it.
class CorvSmsOnDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    test::InstallOnDevice(temp, "CorvSMS.so", u"\\Program Files\\Corvane\\CorvSMS.dll");
    test::InstallOnDevice(temp, "CVSvcStart", u"\\Program Files\\Corvane\\CVSvcStart.exe");
    Run({"regsvr", "\\Program Files\\Corvane\\CorvSMS.dll"});
    Run({"reg", "set", kSettingsKey, "Disable", "--dword", "0"});
    // Binds this test process to the temporary device, so that SettingsFile writes through the
    // device's platform into the same file system the command line works on.
    device::Device& bound = device::BindThisDevice(temp.Path(), "corv_tests");
    SettingsFile(bound.GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe")
        .WriteAccounts({{u"Work", u"alerts", u"new mail", std::vector<std::uint8_t>{1},
                         AccountMode::AutoReceive},
                        {u"Home", u"@", std::nullopt, std::vector<std::uint8_t>{2},
                         AccountMode::AutoSendAndReceive}});
  }

  // Expects exit code 0 from every command, so calls whose result is dropped are checked too.
  // Commands meant to fail go to test::Corvdevice directly.
  test::ProgramRun Run(const std::vector<std::string>& arguments) {
    auto result = test::Corvdevice(temp, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }

  // Account names in the order their syncs were logged, repeats included.
  std::vector<std::string> Synced() {
    std::vector<std::string> accounts;
    for (const auto& event : temp.Events("MailSyncMessages")) accounts.push_back(event["account"]);
    return accounts;
  }

  test::TempDevice temp{{u"Work", u"Home"}};
};

TEST_F(CorvSmsOnDeviceTest, AMatchingSmsIsDeletedAndItsAccountsSynced) {
  test::RunningDevice running(temp);
  auto matching = Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_EQ(matching.out,
            "deleted by the rule client {538E6602-66F0-4596-9782-57D0DC1F698F}\n"
            "  send/receive of Work started\n"
            "  send/receive of Home started\n");
  auto deleted = temp.Events("SmsDeleted");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0]["by"], "{538E6602-66F0-4596-9782-57D0DC1F698F}");
  // Read without waiting: both syncs must be logged by the time the "sms" command returns.
  EXPECT_EQ(Synced(), (std::vector<std::string>{"Work", "Home"}));

  auto other = Run({"sms", "friend", "see you"});
  EXPECT_EQ(other.out, "delivered to the SMS inbox\n");
  EXPECT_EQ(temp.Events("SmsDelivered").size(), 1u);
  // Still the two from the first SMS, since events add up over the test; the second SMS started no
  // sync.
  EXPECT_EQ(Synced().size(), 2u);
}

TEST_F(CorvSmsOnDeviceTest, InsideTheSleepWindowTheSyncWaitsForTheWindowsEnd) {
  Run({"reg", "set", kSettingsKey, "EnableSleep", "--dword", "1"});
  // Each byte holds one part of a time: 0x06 and 0x1E are 6 and 30, the end; 0x17 and 0x00 are 23
  // and 0, the start. The upper half is therefore the end and the lower half the start.
  Run({"reg", "set", kSettingsKey, "SleepTime", "--dword",
       std::to_string(0x061E1700)});  // 23:00 to 06:30
  // Half an hour into the window, and before midnight, so the window's end falls on the next day.
  Run({"clock", "set", "2026-12-22 23:30"});
  test::RunningDevice running(temp);

  auto deferred = Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_EQ(temp.Events("SmsDeleted").size(), 1u);
  EXPECT_TRUE(Synced().empty());
  // One line for the start scheduled for both accounts.
  EXPECT_TRUE(deferred.out.starts_with(
      "deleted by the rule client {538E6602-66F0-4596-9782-57D0DC1F698F}\n"
      "  deferred: \\Program Files\\Corvane\\CVSvcStart.exe is scheduled for 2026-12-23 06:30:"))
      << deferred.out;
  EXPECT_TRUE(deferred.out.ends_with(" and will sync the accounts of AccountQueue: Work, Home\n"))
      << deferred.out;
  // Two lines in all, the deletion and the deferral, although two accounts are waiting.
  EXPECT_EQ(std::count(deferred.out.begin(), deferred.out.end(), '\n'), 2) << deferred.out;
  auto queue = Run({"reg", "get", kSettingsKey, "AccountQueue"});
  EXPECT_EQ(queue.out, "Work\nHome\n");
  auto scheduled = temp.Events("CeRunAppAtTime");
  // Two scheduler calls are logged, while the output above names one start and only one process
  // runs in the end.
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[0]["path"], "\\Program Files\\Corvane\\CVSvcStart.exe");
  // The first 17 characters reach up to the colon after the minutes, which leaves the seconds
  // open.
  EXPECT_EQ(scheduled[0]["at"].get<std::string>().substr(0, 17), "2026-12-23T06:30:");

  // A second SMS in the same night adds no name twice.
  Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_EQ(Run({"reg", "get", kSettingsKey, "AccountQueue"}).out, "Work\nHome\n");

  // 23:30 plus 8 hours is 07:30, an hour past the window's end, so the scheduled start is due.
  Run({"clock", "advance", "8h"});
  ASSERT_TRUE(temp.WaitForEvents("MailSyncMessages", 2));
  EXPECT_EQ(Synced(), (std::vector<std::string>{"Work", "Home"}));
  auto started = temp.Events("ProcessStart");
  // One start handles the whole queue, even though a second SMS came in during the night.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["cmdline"], "AppRunAtTime");
  EXPECT_EQ(started[0]["path"], "\\Program Files\\Corvane\\CVSvcStart.exe");
}

TEST_F(CorvSmsOnDeviceTest, UnregisteredTheRuleClientIsNoLongerAsked) {
  Run({"regsvr", "--unregister", "\\Program Files\\Corvane\\CorvSMS.dll"});
  test::RunningDevice running(temp);
  Run({"sms", "alerts@mail.example", "You have new mail"});
  EXPECT_EQ(temp.Events("SmsDelivered").size(), 1u);
  EXPECT_TRUE(temp.Events("SmsDeleted").empty());
  // Run expects this listing to succeed, so the Rules key itself has to remain; only the client's
  // entry may be gone.
  auto list = Run({"reg", "list", "HKLM\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules"});
  EXPECT_EQ(list.out.find("538E6602"), std::string::npos) << list.out;
}

TEST(RegsvrVerb, FailsClearlyOnWhatIsNotALibrary) {
  test::TempDevice temp;
  auto missing = test::Corvdevice(temp, {"regsvr", "\\Windows\\Nothing.dll"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no library"), std::string::npos) << missing.err;
  // This file exists, unlike the one before, but is no library, so the message has to be a
  // different one.
  auto sound = test::Corvdevice(temp, {"regsvr", "\\Windows\\Default.wav"});
  EXPECT_EQ(sound.exitCode, 1);
  EXPECT_NE(sound.err.find("cannot load"), std::string::npos) << sound.err;
  // Installs a program under a library's name: the ending ".dll" must not be enough for "regsvr"
  // to accept it.
  test::InstallOnDevice(temp, "CVSvcStart", u"\\Windows\\Starter.dll");
  auto program = test::Corvdevice(temp, {"regsvr", "\\Windows\\Starter.dll"});
  EXPECT_EQ(program.exitCode, 1) << program.out;
}

}  // namespace
}  // namespace corv
