// corvannounce against the real parts it speaks to: Dovecot on loopback (mail
// delivered over LMTP, as a mail server hands it on) and gammu-smsd on its dummy
// phone, whose sent SMS the test reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/AnnouncerProcess.h"
#include "support/GammuSmsd.h"
#include "support/MailServers.h"
#include "support/RunProgram.h"
#include "text/Utf.h"

namespace corv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPhone = "+4915100000042";
std::string Mail(int number, const std::string& from = "Ann Smith <ann@corvane.test>") {
  return "From: " + from + "\r\nTo: someone@corvane.test\r\nSubject: Message " +
         std::to_string(number) + "\r\nMessage-ID: <m" + std::to_string(number) +
         "@corvane.test>\r\n\r\nText " + std::to_string(number) + "\r\n";
}

class CorvannounceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { servers = std::make_unique<test::MailServers>(); }
  static void TearDownTestSuite() { servers.reset(); }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-announce-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    user = servers->NewUser();
  }
  void TearDown() override { fs::remove_all(folder); }

  // Writes the configuration: one mailbox "Work" of the test's user, the settings
  // given on top of short debounce and reconnection times.
  fs::path WriteConfig(const std::string& settings,
                       const std::string& password = test::kMailPassword,
                       const std::string& reconnectFirst = "0.2",
                       test::MailService service = test::MailService::Imaps,
                       const fs::path& caFile = servers->CaFile()) {
    fs::path file = folder / "corvannounce.toml";
    std::ofstream(file) << "phone = \"" << kPhone << "\"\n"
                        << "state_file = \"" << (folder / "state.sqlite").string() << "\"\n"
                        << "reconnect_first_seconds = " << reconnectFirst
                        << "\nreconnect_max_seconds = 2\n"
                        << "timeout_seconds = 5\nlog_level = \"debug\"\n"
                        << settings << "\n[smsd]\nconfig = \"" << smsd.ConfigFile().string()
                        << "\"\n"
                        << "[[mailbox]]\naccount = \"Work\"\n"
                        << "url = \"" << servers->Url(service, user) << "\"\n"
                        << "password_file = \"" << servers->PasswordFile(password).string()
                        << "\"\n"
                        << "ca_file = \"" << caFile.string() << "\"\n";
    return file;
  }

  std::unique_ptr<test::AnnouncerProcess> Start(const fs::path& config) {
    auto announcer = std::make_unique<test::AnnouncerProcess>(
        fs::path(CORVANE_BIN_DIR) / "corvannounce", config, folder / "announce.log");
    EXPECT_TRUE(announcer->WaitForLog("watching INBOX", 1)) << announcer->Log();
    return announcer;
  }

  std::vector<std::string> SentTexts() const {
    std::vector<std::string> texts;
    for (const test::GammuPart& sms : smsd.Sent()) {
      EXPECT_EQ(sms.number, kPhone);
      texts.push_back(ToUtf8(sms.text));
    }
    return texts;
  }

  // Waits a while longer and checks that nothing more was sent.
  void ExpectNoMoreThan(std::size_t count, std::chrono::milliseconds wait) const {
    std::this_thread::sleep_for(wait);
    EXPECT_EQ(smsd.Sent().size(), count);
  }

  static std::unique_ptr<test::MailServers> servers;
  fs::path folder;
  std::string user;
  test::GammuSmsd smsd{test::kGammuFilesService};
};

std::unique_ptr<test::MailServers> CorvannounceTest::servers;

TEST_F(CorvannounceTest, AMailGivesOneSmsWithinTheDebounce) {
  auto announcer = Start(WriteConfig("debounce_seconds = 1"));
  auto delivered = std::chrono::steady_clock::now();
  servers->DeliverOverLmtp(user, {Mail(1)});
  ASSERT_TRUE(smsd.WaitForSent(1)) << announcer->Log() << smsd.Log();
  auto took = std::chrono::steady_clock::now() - delivered;
  EXPECT_GE(took, 1s);
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"New mail for Work: 1 from Ann Smith"});
  ExpectNoMoreThan(1, 1500ms);
  EXPECT_EQ(announcer->Stop(), 0) << announcer->Log();
}

TEST_F(CorvannounceTest, ABurstOfFiftyMailsGivesOneSmsWithTheCount) {
  auto announcer = Start(WriteConfig("debounce_seconds = 2"));
  std::vector<std::string> mails;
  for (int i = 1; i <= 50; ++i)
    mails.push_back(Mail(i, i == 50 ? "Bob <bob@corvane.test>" : "Ann <ann@corvane.test>"));
  servers->DeliverOverLmtp(user, mails);
  ASSERT_TRUE(smsd.WaitForSent(1)) << announcer->Log() << smsd.Log();
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"New mail for Work: 50 from Bob, Ann"});
  ExpectNoMoreThan(1, 2500ms);
}

// IDLE is ended and issued again at its renewal time; the session goes on telling
// of new mail, and a renewal is no new mail.
TEST_F(CorvannounceTest, IdleIsRenewedAndStillTellsOfNewMail) {
  auto announcer = Start(WriteConfig("debounce_seconds = 0.5\nidle_renew_seconds = 0.3"));
  ASSERT_TRUE(announcer->WaitForLog("renewing IDLE", 3)) << announcer->Log();
  EXPECT_TRUE(smsd.Sent().empty());
  servers->DeliverOverLmtp(user, {Mail(1)});
  ASSERT_TRUE(smsd.WaitForSent(1)) << announcer->Log();
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"New mail for Work: 1 from Ann Smith"});
  ASSERT_TRUE(announcer->WaitForLog("renewing IDLE", 6)) << announcer->Log();
  EXPECT_EQ(smsd.Sent().size(), 1u);
  EXPECT_EQ(announcer->Log().find("connecting again"), std::string::npos) << announcer->Log();
}

// Where IDLE is not used, the mailbox is asked at the poll interval.
TEST_F(CorvannounceTest, WithoutIdleTheMailboxIsPolled) {
  fs::path config = WriteConfig("debounce_seconds = 0.5\npoll_seconds = 0.3");
  std::ofstream(config, std::ios::app) << "idle = false\n";
  auto announcer = std::make_unique<test::AnnouncerProcess>(
      fs::path(CORVANE_BIN_DIR) / "corvannounce", config, folder / "announce.log");
  ASSERT_TRUE(announcer->WaitForLog("watching INBOX from UID 1 by polling")) << announcer->Log();
  servers->DeliverOverLmtp(user, {Mail(1), Mail(2)});
  ASSERT_TRUE(smsd.WaitForSent(1)) << announcer->Log();
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"New mail for Work: 2 from Ann Smith"});
}

// Two SMS in a (shortened) hour; the mail past them is told in one summary SMS when
// the hour turns.
TEST_F(CorvannounceTest, TheCostLimitHoldsUntilTheHourTurns) {
  auto announcer =
      Start(WriteConfig("debounce_seconds = 0.2\nmax_per_hour = 2\nlimit_period_seconds = 5"));
  servers->DeliverOverLmtp(user, {Mail(1)});
  ASSERT_TRUE(smsd.WaitForSent(1)) << announcer->Log();
  servers->DeliverOverLmtp(user, {Mail(2)});
  ASSERT_TRUE(smsd.WaitForSent(2)) << announcer->Log();
  servers->DeliverOverLmtp(user, {Mail(3)});
  ASSERT_TRUE(announcer->WaitForLog("limit of 2 SMS an hour is reached")) << announcer->Log();
  servers->DeliverOverLmtp(user, {Mail(4, "Carl <carl@corvane.test>")});
  ASSERT_TRUE(announcer->WaitForLog("up to UID 4")) << announcer->Log();
  EXPECT_EQ(smsd.Sent().size(), 2u);
  ASSERT_TRUE(smsd.WaitForSent(3)) << announcer->Log();
  EXPECT_EQ(SentTexts().back(), "New mail for Work: 2 from Carl, Ann Smith");
  ExpectNoMoreThan(3, 1s);
}

// Mail seen just before Dovecot goes down, mail that arrives while it is down, and
// mail seen just before corvannounce itself stops, are each announced once.
TEST_F(CorvannounceTest, ARestartLosesNoAnnouncementAndDoublesNone) {
  // The announcer comes back later than the server, so that the mail arrives while it
  // is away.
  fs::path config = WriteConfig("debounce_seconds = 1", test::kMailPassword, "2");
  auto announcer = Start(config);
  // Seen, then Dovecot goes down before the debounce ends: the SMS goes out all the
  // same, and the mail is not counted again once the announcer is back.
  servers->DeliverOverLmtp(user, {Mail(1)});
  ASSERT_TRUE(announcer->WaitForLog("up to UID 1")) << announcer->Log();
  servers->StopDovecot();
  ASSERT_TRUE(smsd.WaitForSent(1)) << announcer->Log();
  ASSERT_TRUE(announcer->WaitForLog("connecting again")) << announcer->Log();
  servers->StartDovecot();
  servers->DeliverOverLmtp(user, {Mail(2, "Bob <bob@corvane.test>")});
  ASSERT_TRUE(announcer->WaitForLog("watching INBOX", 2)) << announcer->Log();
  ASSERT_TRUE(smsd.WaitForSent(2)) << announcer->Log();
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"New mail for Work: 1 from Ann Smith",
                                                   "New mail for Work: 1 from Bob"}));

  // Seen, then the announcer stops before the debounce ends.
  servers->DeliverOverLmtp(user, {Mail(3, "Carl <carl@corvane.test>")});
  ASSERT_TRUE(announcer->WaitForLog("up to UID 3")) << announcer->Log();
  EXPECT_EQ(announcer->Stop(), 0);
  EXPECT_EQ(smsd.Sent().size(), 2u);
  announcer = Start(config);
  ASSERT_TRUE(smsd.WaitForSent(3)) << announcer->Log();
  EXPECT_EQ(SentTexts().back(), "New mail for Work: 1 from Carl");
  ExpectNoMoreThan(3, 1500ms);
}

// --check tells whether each mailbox logs in and IDLEs, and whether its SMS starts a
// send/receive of an account of the phone's settings file.
TEST_F(CorvannounceTest, CheckSaysWhetherTheRoadWorks) {
  fs::path corvane = folder / "Corvane.xml";
  auto check = [&](const fs::path& config, const std::string& settings) {
    std::ofstream(corvane) << settings;
    return test::RunProgram(std::string(CORVANE_BIN_DIR) + "/corvannounce",
                            {"--config", config.string(), "--check", "--corvane", corvane.string(),
                             "--sender", "+4917000000001"});
  };
  fs::path good = WriteConfig("");
  auto works =
      check(good,
            "<corvane-settings><account autoreceive=\"1\" autosend=\"0\"><name>Work</name>"
            "<sender>+4917000000001</sender><body>Work:</body></account></corvane-settings>");
  EXPECT_EQ(works.exitCode, 0) << works.out << works.err;
  EXPECT_NE(works.out.find("Work: logs in, selects INBOX and IDLEs"), std::string::npos)
      << works.out;
  EXPECT_NE(works.out.find("starts a send/receive of \"Work\""), std::string::npos) << works.out;

  auto filtered =
      check(good,
            "<corvane-settings><account autoreceive=\"1\" autosend=\"0\"><name>Work</name>"
            "<body>Private</body></account></corvane-settings>");
  EXPECT_EQ(filtered.exitCode, 1);
  EXPECT_NE(filtered.out.find("passes the filters of no account"), std::string::npos)
      << filtered.out;

  // A refused login, and a certificate from another authority over implicit TLS and
  // over STARTTLS (which shows that plain IMAP is upgraded before the login).
  struct Refusal {
    std::string password;
    test::MailService service;
    fs::path caFile;
    std::string said;
  } refusals[] = {
      {"wrong-password", test::MailService::Imaps, servers->CaFile(), "LOGIN u"},
      {test::kMailPassword, test::MailService::Imaps, servers->ForeignCaFile(), "certificate"},
      {test::kMailPassword, test::MailService::Imap, servers->ForeignCaFile(), "certificate"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.said);
    auto refused = check(WriteConfig("", refusal.password, "0.2", refusal.service, refusal.caFile),
                         "<corvane-settings/>");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("Work: cannot log in"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find(refusal.said), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("wrong-password"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find(test::kMailPassword), std::string::npos) << refused.out;
  }
  // Plain IMAP with the right authority works (after STARTTLS).
  auto upgraded = check(WriteConfig("", test::kMailPassword, "0.2", test::MailService::Imap),
                        "<corvane-settings/>");
  EXPECT_NE(upgraded.out.find("Work: logs in, selects INBOX and IDLEs"), std::string::npos)
      << upgraded.out;

  auto garbage = check(good, "not xml");
  EXPECT_EQ(garbage.exitCode, 1);
  EXPECT_NE(garbage.out.find("is no settings file"), std::string::npos) << garbage.out;
}

// Needs no servers: a plain test, which starts none.
TEST(CorvannounceCommandLineTest, ABadCommandLineOrConfigurationIsRefused) {
  std::string program = std::string(CORVANE_BIN_DIR) + "/corvannounce";
  auto missing = test::RunProgram(program, {});
  EXPECT_EQ(missing.exitCode, 2);
  auto help = test::RunProgram(program, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("[[mailbox]]"), std::string::npos);
  fs::path bad =
      fs::temp_directory_path() / ("corvannounce-" + std::to_string(::getpid()) + "-bad.toml");
  std::ofstream(bad) << "phone = [\n";
  auto refused = test::RunProgram(program, {"--config", bad.string()});
  fs::remove(bad);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("bad.toml:"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace corv
