// The background service as the phone runs it: CorvSvc.dll installed in
// "\Program Files\Corvane" and registered with `corvdevice regsvr`, the settings file
// written by WriteAccounts, the options set with `corvdevice reg`, and the running
// device's service manager, mail transport and notification store.
#include <gtest/gtest.h>

#include <filesystem>

#include "device/system/Device.h"
#include "settings/SettingsFile.h"
#include "support/Corvdevice.h"
#include "support/DamagedVolume.h"
#include "support/TempDevice.h"

namespace corv {
namespace {

constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";
constexpr const char* kLibrary = "\\Program Files\\Corvane\\CorvSvc.dll";
constexpr const char16_t* kViewer = u"\\Program Files\\Corvane\\CorvN.exe";

class CorvSvcOnDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    test::InstallOnDevice(temp, "CorvSvc.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
    // A small program stands in for the viewer.
    test::InstallOnDevice(temp, "corv_kernel_probe", kViewer);
    test::InstallOnDevice(temp, "CVSvcStart", u"\\Program Files\\Corvane\\CVSvcStart.exe");
    Run({"regsvr", kLibrary});
    device::Device& bound = device::BindThisDevice(temp.Path(), "corv_tests");
    SettingsFile(bound.GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe")
        .WriteAccounts({{u"Work", std::nullopt, std::nullopt, std::vector<std::uint8_t>{1},
                         AccountMode::AutoSendAndReceive},
                        {u"Home", u"alerts", std::nullopt, std::vector<std::uint8_t>{2},
                         AccountMode::AutoReceive}});
    Set("ShowNotification", 7);
    Set("AutoDownload", 1);
    Set("Disable", 0);
  }

  test::ProgramRun Run(const std::vector<std::string>& arguments) {
    auto result = test::Corvdevice(temp, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }
  void Set(const std::string& name, DWORD value) {
    Run({"reg", "set", kSettingsKey, name, "--dword", std::to_string(value)});
  }

  // The names of the journal's events among these, in order, as the service made them.
  std::vector<std::string> Effects() const {
    std::vector<std::string> seen;
    for (const auto& entry : temp.Journal()) {
      std::string event = entry.value("event", "");
      if (entry.value("process", "") != "corvdevice") continue;
      if (event == "ProcessStart" || event == "PlaySound" || event == "VibrateStart" ||
          event == "VibrateStop" || event == "MailSyncMessages" || event == "MailSent" ||
          event == "MailDownloaded") {
        seen.push_back(event);
      }
    }
    return seen;
  }

  // The debug output of the service, which runs in the device's own process.
  std::vector<std::string> ServiceTraces() const {
    std::vector<std::string> traces;
    for (const auto& event : temp.Events("Debug")) {
      if (event["process"] == "corvdevice") traces.push_back(event["text"]);
    }
    return traces;
  }

  // The id of the newest message of Work's inbox, as `mail list` shows it.
  std::string NewestInboxMessage() {
    std::string listed = Run({"mail", "list", "Work"}).out;
    std::string last = listed.substr(listed.rfind('\n', listed.size() - 2) + 1);
    return last.substr(0, last.find('\t'));
  }

  test::TempDevice temp{{u"Work", u"Home"}};
};

TEST_F(CorvSvcOnDeviceTest, NewMailIsRecordedShownSoundedAndVibrated) {
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  EXPECT_EQ(temp.Events("ServiceStart")[0]["device"], "CRV0:");

  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Quarterly figures"});
  Run({"mail", "sync", "Work"});
  ASSERT_TRUE(temp.WaitForEvents("VibrateStop", 1));
  EXPECT_EQ(Effects(), (std::vector<std::string>{"MailSyncMessages", "ProcessStart", "PlaySound",
                                                 "VibrateStart", "VibrateStop"}));
  auto started = temp.Events("ProcessStart");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["path"], "\\Program Files\\Corvane\\CorvN.exe");
  EXPECT_EQ(temp.Events("PlaySound")[0]["file"], "\\Program Files\\Corvane\\Notify.wav");
  EXPECT_EQ(temp.Events("PlaySound")[0]["flags"], 0x20001);

  auto listed = Run({"cedb", "\\CVNotifications.vol"}).out;
  EXPECT_NE(listed.find("database \"CVNotifications\" type 99, 1 records"), std::string::npos)
      << listed;
  EXPECT_NE(listed.find("0x0333001F \"Work\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("0x03350041 "), std::string::npos) << listed;

  // The service's trace lines reach the device's debug output.
  EXPECT_EQ(ServiceTraces(),
            (std::vector<std::string>{"Inbox Notification 0x00000004\r\n",
                                      "Handling this notification\r\n", "Existing message\r\n",
                                      "Got message properties\r\n", "Message unread!\r\n"}));
}

TEST_F(CorvSvcOnDeviceTest, ADamagedVolumeIsNamedInOneTraceLineAndLeftAsItIs) {
  device::Device& bound = device::BindThisDevice(temp.Path(), "corv_tests");
  std::string damaged =
      test::WriteNotificationVolume(bound, temp, test::VolumeDamage::PagesAfterTheFirst);
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Quarterly figures"});
  Run({"mail", "sync", "Work"});
  ASSERT_TRUE(temp.WaitForEvents("VibrateStop", 1));
  // No record and no viewer; the sound and the vibration still follow their bits.
  EXPECT_EQ(Effects(), (std::vector<std::string>{"MailSyncMessages", "PlaySound", "VibrateStart",
                                                 "VibrateStop"}));
  EXPECT_EQ(ServiceTraces(),
            (std::vector<std::string>{
                "Inbox Notification 0x00000004\r\n", "Handling this notification\r\n",
                "Existing message\r\n", "Got message properties\r\n", "Message unread!\r\n",
                "Cannot mount \\CVNotifications.vol: error 1392, the volume is damaged\r\n"}));
  EXPECT_EQ(test::ReadNotificationVolume(temp), damaged);
}

TEST_F(CorvSvcOnDeviceTest, MailRequestedWhileTheDeviceWasDownIsAnnouncedAtEveryBoot) {
  // The send/receive waits in the device while it is down; at boot it runs only once
  // the service listens to the stores, so none of the mail it brings goes unseen.
  for (int boot = 1; boot <= 8; ++boot) {
    SCOPED_TRACE("boot " + std::to_string(boot));
    Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject",
         "Figures " + std::to_string(boot)});
    Run({"mail", "sync", "Work"});
    test::RunningDevice running(temp);
    std::string wanted = std::to_string(boot) + " records";
    std::string listed;
    ASSERT_TRUE(temp.WaitForJournal([&](const auto&) {
      listed = test::Corvdevice(temp, {"cedb", "\\CVNotifications.vol"}).out;
      return listed.find(wanted) != std::string::npos;
    })) << listed;
  }
}

TEST_F(CorvSvcOnDeviceTest, OutgoingMailIsSentAndMarkedMailDownloadedAtOnce) {
  Set("ShowNotification", 0);
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));

  Run({"mail", "send", "Work", "--to", "friend@home.example", "--subject", "Hello"});
  ASSERT_TRUE(temp.WaitForEvents("MailSent", 1));
  EXPECT_EQ(temp.Events("MailSyncMessages").at(0)["account"], "Work");
  // Home does not send at once: its mail waits in the outbox.
  Run({"mail", "send", "Home", "--to", "friend@home.example", "--subject", "Later"});

  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Big", "--size-kb",
       "80"});
  Run({"mail", "sync", "Work"});
  ASSERT_TRUE(temp.WaitForEvents("MailReceived", 1));
  Run({"mail", "mark-download", "Work", NewestInboxMessage()});
  ASSERT_TRUE(temp.WaitForEvents("MailDownloaded", 1));
  EXPECT_EQ(Effects(), (std::vector<std::string>{"MailSyncMessages", "MailSent", "MailSyncMessages",
                                                 "MailSyncMessages", "MailDownloaded"}));
  EXPECT_NE(Run({"mail", "list", "Home", "--folder", "Outbox"}).out.find("Later"),
            std::string::npos);
}

TEST_F(CorvSvcOnDeviceTest, WhileStoppedTheRunningServiceIgnoresItsStores) {
  Set("Disable", 1);
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  Run({"mail", "send", "Work", "--to", "friend@home.example", "--subject", "Hello"});
  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Big", "--size-kb",
       "80"});
  Run({"mail", "sync", "Work"});
  ASSERT_TRUE(temp.WaitForEvents("MailReceived", 1));
  Run({"mail", "mark-download", "Work", NewestInboxMessage()});
  // The sync asked for here is the only one; it sent the outbox on its way.
  ASSERT_TRUE(temp.WaitForEvents("MailSent", 1));
  Run({"mail", "sync", "Home"});
  ASSERT_TRUE(temp.WaitForEvents("MailSyncMessages", 2));
  EXPECT_EQ(Effects(),
            (std::vector<std::string>{"MailSyncMessages", "MailSent", "MailSyncMessages"}));
  EXPECT_TRUE(temp.Events("MailDownloaded").empty());
  EXPECT_FALSE(std::filesystem::exists(*temp.Root().ToHostPath(u"\\CVNotifications.vol")));
}

TEST_F(CorvSvcOnDeviceTest, TheStarterStopsAndStartsTheServiceAndUnregisteredItStaysDown) {
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  Set("Disable", 1);
  Run({"run", "--wait", "\\Program Files\\Corvane\\CVSvcStart.exe"});
  ASSERT_TRUE(temp.WaitForEvents("ServiceStop", 1));
  Set("Disable", 0);
  Run({"run", "--wait", "\\Program Files\\Corvane\\CVSvcStart.exe"});
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));

  // The restarted service watches again; a missing viewer is passed over quietly.
  std::filesystem::remove(*temp.Root().ToHostPath(kViewer));
  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Again"});
  Run({"mail", "sync", "Work"});
  ASSERT_TRUE(temp.WaitForEvents("VibrateStop", 1));
  EXPECT_TRUE(temp.Events("ProcessStart").size() == 2u) << "only the starter's two runs";
  EXPECT_NE(Run({"cedb", "\\CVNotifications.vol"}).out.find("1 records"), std::string::npos);

  Run({"regsvr", "--unregister", kLibrary});
  auto list = test::Corvdevice(temp, {"reg", "list", "HKLM\\Services\\CorvSvc"});
  EXPECT_NE(list.exitCode, 0) << list.out;
  Set("Disable", 1);
  Run({"run", "--wait", "\\Program Files\\Corvane\\CVSvcStart.exe"});
  ASSERT_TRUE(temp.WaitForEvents("ServiceStop", 2));
  Set("Disable", 0);
  Run({"run", "--wait", "\\Program Files\\Corvane\\CVSvcStart.exe"});
  EXPECT_EQ(temp.Events("ServiceStart").size(), 2u);
}

}  // namespace
}  // namespace corv
