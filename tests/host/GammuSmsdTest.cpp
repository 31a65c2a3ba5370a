// SMS from a real gammu-smsd on its dummy phone, with the [smsd] section that
// `corvdevice gammu-config` prints: the daemon runs `corvdevice sms --from-gammu` on
// the test's device for every SMS, which then goes the road of any other.
#include "support/GammuSmsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "device/system/Device.h"
#include "settings/SettingsFile.h"
#include "support/Corvdevice.h"
#include "support/MailServers.h"
#include "support/TempDevice.h"
#include "support/WaitUntil.h"
#include "text/Utf.h"

namespace corv {
namespace {

using namespace std::chrono_literals;
using test::GammuPart;

constexpr const char* kSettingsKey = "HKCU\\Software\\Tessaline Corvane";
constexpr const char* kAlerts = "+4917012345";

class GammuSmsdTest : public testing::Test {
 protected:
  void SetUp() override {
    test::InstallOnDevice(temp, "CorvSMS.so", u"\\Program Files\\Corvane\\CorvSMS.dll");
    test::InstallOnDevice(temp, "CorvSvc.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
    // A small program stands in for the viewer.
    test::InstallOnDevice(temp, "corv_kernel_probe", u"\\Program Files\\Corvane\\CorvN.exe");
    test::InstallOnDevice(temp, "CVSvcStart", u"\\Program Files\\Corvane\\CVSvcStart.exe");
    Run({"regsvr", "\\Program Files\\Corvane\\CorvSMS.dll"});
    Run({"regsvr", "\\Program Files\\Corvane\\CorvSvc.dll"});
    for (auto [option, value] :
         {std::pair{"Disable", "0"}, {"AutoDownload", "1"}, {"ShowNotification", "7"}}) {
      Run({"reg", "set", kSettingsKey, option, "--dword", value});
    }
    device::Device& bound = device::BindThisDevice(temp.Path(), "corv_tests");
    SettingsFile(bound.GetPlatform(), u"\\Program Files\\Corvane\\Corvane.exe")
        .WriteAccounts({{u"Work", u"4917012345", u"new mail", std::vector<std::uint8_t>{1},
                         AccountMode::AutoReceive}});
    config = Run({"gammu-config"}).out;
  }

  test::ProgramRun Run(const std::vector<std::string>& arguments) {
    auto result = test::Corvdevice(temp, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }

  std::vector<std::string> Texts(const std::string& event) const {
    std::vector<std::string> texts;
    for (const auto& entry : temp.Events(event)) texts.push_back(entry.value("text", ""));
    return texts;
  }

  // The SMS inbox as `mail list` shows it, one line a message.
  std::string SmsInbox() { return Run({"mail", "list", "SMS"}).out; }

  test::TempDevice temp{{u"Work"}};
  std::string config;
};

TEST_F(GammuSmsdTest, AMatchingSmsBringsTheMailAndAnyOtherStaysInTheInbox) {
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(config));
  Run({"mail", "arrive", "Work", "--from", "boss@work.example", "--subject", "Quarterly figures"});

  smsd.Receive(GammuPart{kAlerts, u"You have new mail"});
  ASSERT_TRUE(temp.WaitForEvents("SmsDeleted", 1)) << smsd.Log();
  EXPECT_EQ(temp.Events("SmsDeleted")[0]["from"], kAlerts);
  // The whole road of the mail: send/receive, the new mail, the service's notification.
  ASSERT_TRUE(temp.WaitForEvents("VibrateStop", 1)) << smsd.Log();
  ASSERT_EQ(temp.Events("MailSyncMessages").size(), 1u);
  EXPECT_EQ(temp.Events("MailSyncMessages")[0]["account"], "Work");
  EXPECT_EQ(temp.Events("MailReceived").size(), 1u);
  EXPECT_NE(Run({"cedb", "\\CVNotifications.vol"}).out.find("1 records"), std::string::npos);

  smsd.Receive(GammuPart{"+4930999", u"Grüße aus Köln, see you at 8"});
  ASSERT_TRUE(temp.WaitForEvents("SmsDelivered", 1)) << smsd.Log();
  EXPECT_EQ(Texts("SmsDelivered"), (std::vector<std::string>{"Grüße aus Köln, see you at 8"}));
  std::string inbox = SmsInbox();
  EXPECT_NE(inbox.find("+4930999\tGrüße aus Köln, see you at 8"), std::string::npos) << inbox;
  EXPECT_EQ(inbox.find("You have new mail"), std::string::npos) << inbox;
  EXPECT_EQ(temp.Events("MailSyncMessages").size(), 1u);
  EXPECT_TRUE(smsd.WaitForLog("Process finished successfully", 2)) << smsd.Log();
}

TEST_F(GammuSmsdTest, AMultipartSmsIsOneSmsMatchedOnItsWholeText) {
  test::RunningDevice running(temp);
  test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(config));
  // The filter's words lie across the cut between the first part and the second.
  std::u16string text = std::u16string(148, u'.') + u"new mail waiting" + std::u16string(200, u'-');
  std::vector<GammuPart> parts = test::ConcatenatedSms(kAlerts, text, 0x42);
  ASSERT_EQ(parts.size(), 3u);
  // Parts reach a phone in any order.
  smsd.Receive({parts[2], parts[0], parts[1]});
  ASSERT_TRUE(temp.WaitForEvents("SmsDeleted", 1)) << smsd.Log();
  EXPECT_EQ(temp.Events("SmsArrived").size(), 1u);
  EXPECT_EQ(temp.Events("SmsDeleted")[0]["text"].get<std::string>().size(), text.size());
  EXPECT_TRUE(temp.WaitForEvents("MailSyncMessages", 1));
}

TEST_F(GammuSmsdTest, SmsWhileTheDeviceIsStoppedAreHandedOverAtBootInTheirOrder) {
  {
    test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(config));
    for (const char16_t* text : {u"first", u"You have new mail", u"third"}) {
      smsd.Receive(GammuPart{kAlerts, text});
      // One SMS after the other, so that their order is the phone's.
      ASSERT_TRUE(smsd.WaitUntilTaken());
    }
    ASSERT_TRUE(temp.WaitForEvents("SmsArrived", 3)) << smsd.Log();
    EXPECT_TRUE(smsd.WaitForLog("Process finished successfully", 3)) << smsd.Log();
  }
  EXPECT_TRUE(temp.Events("SmsDelivered").empty());
  std::string inbox = SmsInbox();
  EXPECT_NE(inbox.find("You have new mail"), std::string::npos) << inbox;

  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("SmsDelivered", 2));
  EXPECT_EQ(Texts("SmsDelivered"), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(Texts("SmsDeleted"), (std::vector<std::string>{"You have new mail"}));
  EXPECT_TRUE(temp.WaitForEvents("MailSyncMessages", 1));
  inbox = SmsInbox();
  EXPECT_EQ(inbox.find("You have new mail"), std::string::npos) << inbox;

  // Handed over once: a second boot shows them to no rule client again.
  Run({"stop"});
  Run({"start"});
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));
  EXPECT_EQ(temp.Events("SmsDelivered").size(), 2u);
  EXPECT_EQ(temp.Events("MailSyncMessages").size(), 1u);
}

// The command the daemon runs goes through the shell: a device folder whose name the
// shell would split or expand still names the device.
TEST_F(GammuSmsdTest, TheConfigurationNamesTheDeviceWhateverItsFolderIsCalled) {
  std::filesystem::path link = temp.Path().string() + " it's $HOME; `x`";
  std::filesystem::create_directory_symlink(temp.Path(), link);
  auto printed =
      test::RunProgram(test::BuiltFile("corvdevice"),
                       {"--device", link.string(), "gammu-config", "--modem", "/dev/ttyACM0"});
  std::filesystem::remove(link);
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_NE(printed.out.find("\ndevice = /dev/ttyACM0\n"), std::string::npos) << printed.out;
  EXPECT_NE(printed.out.find("\nService = null\n"), std::string::npos) << printed.out;
  EXPECT_NE(printed.out.find("LC_ALL=C.UTF-8"), std::string::npos) << printed.out;

  std::filesystem::create_directory_symlink(temp.Path(), link);
  test::RunningDevice running(temp);
  {
    test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(printed.out));
    smsd.Receive(GammuPart{"+4930999", u"through the link"});
    EXPECT_TRUE(temp.WaitForEvents("SmsDelivered", 1)) << smsd.Log();
  }
  std::filesystem::remove(link);

  test::TempDevice other;
  std::filesystem::path gone = other.Path() / "none";
  auto missing =
      test::RunProgram(test::BuiltFile("corvdevice"), {"--device", gone.string(), "gammu-config"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no device at"), std::string::npos) << missing.err;
}

// What a modem can hand over that is no plain SMS: each is refused with a reason in
// the daemon's log or delivered whole, and the daemon goes on.
TEST_F(GammuSmsdTest, BadInputFromTheModemIsRefusedClearlyOrDelivered) {
  test::RunningDevice running(temp);
  test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(config));
  std::u16string tenParts;
  for (int i = 0; i < 1600; ++i) tenParts += static_cast<char16_t>(u'a' + i % 26);
  std::vector<GammuPart> gap =
      test::ConcatenatedSms(kAlerts, std::u16string(400, u'x') + u"END", 9);
  ASSERT_EQ(gap.size(), 3u);

  smsd.Receive(GammuPart{"", u"no number"});
  smsd.Receive(GammuPart{kAlerts, u""});
  // The daemon hands over a text in a C string: it ends at a NUL.
  smsd.Receive(GammuPart{kAlerts, std::u16string(u"before\0after", 12)});
  // A lone surrogate is no character; the daemon makes it "?".
  smsd.Receive(GammuPart{kAlerts, u"lone " + std::u16string(1, char16_t{0xD800}) + u" surrogate"});
  smsd.Receive(test::ConcatenatedSms(kAlerts, tenParts, 7, 160));
  // Once the daemon stops waiting for the missing part, each part it has is an SMS.
  smsd.Receive({gap[0], gap[2]});

  std::vector<std::string> expected = {
      "", "before", "lone ? surrogate", ToUtf8(tenParts), ToUtf8(gap[0].text), ToUtf8(gap[2].text)};
  ASSERT_TRUE(temp.WaitForEvents("SmsDelivered", expected.size(), 30s)) << smsd.Log();
  std::vector<std::string> delivered = Texts("SmsDelivered");
  std::sort(delivered.begin(), delivered.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(temp.Events("SmsArrived").size(), expected.size());

  ASSERT_TRUE(smsd.WaitForLog("Process failed", 1)) << smsd.Log();
  std::string log = smsd.Log();
  EXPECT_NE(log.find("corvdevice: the SMS was refused: an SMS needs a sender"), std::string::npos)
      << log;
  EXPECT_TRUE(smsd.WaitForLog("Process finished successfully", expected.size())) << log;
  EXPECT_TRUE(smsd.Running()) << log;
}

// A burst of SMS: every one reaches the device, in the order the phone had them.
TEST_F(GammuSmsdTest, ABurstOfSmsLosesNone) {
  Run({"regsvr", "--unregister", "\\Program Files\\Corvane\\CorvSvc.dll"});
  test::RunningDevice running(temp);
  test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(config));
  // Under the sanitizers every program the daemon runs starts several times slower; a
  // quarter of the burst shows their faults as well and ends within the test's time.
#ifdef CORVANE_SANITIZED
  constexpr std::size_t kBurst = 250;
#else
  constexpr std::size_t kBurst = 1000;
#endif
  std::vector<std::string> sent;
  auto started = std::chrono::steady_clock::now();
  for (std::size_t i = 1; i <= kBurst; ++i) {
    sent.push_back("burst " + std::to_string(i));
    smsd.Receive(GammuPart{"+4930" + std::to_string(i), ToUtf16(sent.back())});
  }
  // Looked at once a second: reading the journal of a thousand SMS all the time would
  // slow the device down.
  test::WaitUntil([&] { return temp.Events("SmsDelivered").size() >= kBurst; }, 240s, 1s);
  std::cout << "burst of " << kBurst << " SMS: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started)
                   .count()
            << " ms\n";
  std::vector<std::string> delivered = Texts("SmsDelivered");
  EXPECT_EQ(delivered, sent);
  EXPECT_TRUE(smsd.WaitUntilTaken());
}

// The same road with the account on a real IMAP server: Dovecot on loopback.
class GammuSmsdMailServerTest : public GammuSmsdTest {
 protected:
  static void SetUpTestSuite() { servers = std::make_unique<test::MailServers>(); }
  static void TearDownTestSuite() { servers.reset(); }
  static std::unique_ptr<test::MailServers> servers;
};

std::unique_ptr<test::MailServers> GammuSmsdMailServerTest::servers;

TEST_F(GammuSmsdMailServerTest, AMatchingSmsFetchesTheMailFromTheServer) {
  std::string user = servers->NewUser();
  Run({"account", "set", "Work", "--incoming", servers->Url(test::MailService::Imaps, user),
       "--password-file", servers->PasswordFile().string(), "--ca-file", servers->CaFile().string(),
       "--timeout", "10"});
  servers->Deliver(user,
                   "From: Ann Smith <ann@corvane.test>\r\nTo: " + user +
                       "@corvane.test\r\nSubject: Quarterly figures\r\nMessage-ID: "
                       "<q4.figures@corvane.test>\r\nDate: Tue, 22 Dec 2026 23:30:05 +0000\r\n\r\n"
                       "The figures are in.\r\n");
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  test::GammuSmsd smsd(test::GammuSmsd::SmsdSection(config));

  smsd.Receive(GammuPart{kAlerts, u"You have new mail"});
  ASSERT_TRUE(temp.WaitForEvents("SmsDeleted", 1)) << smsd.Log();
  ASSERT_TRUE(temp.WaitForEvents("VibrateStop", 1)) << smsd.Log();
  EXPECT_TRUE(temp.Events("MailSyncFailed").empty());
  auto received = temp.Events("MailReceived");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["account"], "Work");
  std::string listed = Run({"mail", "list", "Work"}).out;
  EXPECT_NE(listed.find("Quarterly figures"), std::string::npos) << listed;
  EXPECT_NE(Run({"cedb", "\\CVNotifications.vol"}).out.find("1 records"), std::string::npos);
}

}  // namespace
}  // namespace corv
