/*
 * Checks the parser of the announcer's TOML configuration on texts held in memory. One test reads
 * a full configuration and compares given values and defaults; the other feeds in faulty texts and
 * looks for the telling part of each error message. The name test.toml is passed along with the
 * text and turns up in the message for a syntax error.
 */
#include "announce/AnnounceConfig.h"

#include <gtest/gtest.h>

namespace corv::announce {
namespace {

// Goes after the top-level settings when joined to them: in TOML a key behind a table header
// belongs to that table. For the same reason idle = 1 appended to it lands in the mailbox.
constexpr const char* kMailbox =
    "[[mailbox]]\naccount = \"Work\"\nurl = \"imaps://mail.example.com\"\n";

TEST(AnnounceConfigTest, ReadsEverySettingAndKeepsTheDefaultsOfTheOthers) {
  auto config = ParseAnnounceConfig(
      "phone = \"+4915100000000\"\nstate_file = \"/var/lib/a.sqlite\"\ndebounce_seconds = 1.5\n"
      "max_per_hour = 3\n[smsd]\nconfig = \"/etc/smsdrc\"\n"
      "[[mailbox]]\naccount = \"Work\"\nurl = \"imaps://mail.example.com\"\nuser = \"ann\"\n"
      "password_file = \"/etc/pw\"\nca_file = \"/etc/ca.pem\"\n"
      "[[mailbox]]\naccount = \"Home\"\nurl = \"imap://127.0.0.1:143\"\nfolder = \"Lists\"\n",
      "test.toml");
  ASSERT_TRUE(config) << config.ErrorMessage();
  EXPECT_EQ(config->phone, "+4915100000000");
  EXPECT_EQ(config->debounce, std::chrono::milliseconds(1500));
  EXPECT_EQ(config->maxPerHour, 3u);
  EXPECT_EQ(config->hour, std::chrono::hours(1));
  // The [smsd] table sets config alone, so this shows a default surviving inside a table that is
  // present.
  EXPECT_EQ(config->smsd.injectProgram, "gammu-smsd-inject");
  EXPECT_EQ(config->smsd.configFile, "/etc/smsdrc");
  ASSERT_EQ(config->mailboxes.size(), 2u);
  EXPECT_EQ(config->mailboxes[0].user, "ann");
  EXPECT_EQ(config->mailboxes[0].caFile, "/etc/ca.pem");
  // The first mailbox names no folder and falls back to INBOX; the second one's folder does not
  // spill over.
  EXPECT_EQ(config->mailboxes[0].folder, "INBOX");
  EXPECT_EQ(config->mailboxes[1].folder, "Lists");
  EXPECT_TRUE(config->mailboxes[0].idle);
}

TEST(AnnounceConfigTest, RefusesABadFileNamingWhatIsWrong) {
  // said is a fragment of the expected message. Two cases turn on the kind of number or value:
  // max_per_hour refuses the fraction 1.5, which debounce_seconds takes in the test above, and
  // idle refuses the number 1.
  struct Case {
    std::string text;
    std::string said;
  } cases[] = {
      {"phone = \n", "test.toml:1"},
      {"phone = \"1\"\nstate_file = \"s\"\n", "no [[mailbox]]"},
      {std::string("state_file = \"s\"\n") + kMailbox, "no phone"},
      {std::string("phone = \"1\"\n") + kMailbox, "no state_file"},
      {std::string("phone = 5\nstate_file = \"s\"\n") + kMailbox, "phone must be a text"},
      {std::string("phone = \"1\"\nstate_file = \"s\"\ndebounce_seconds = -1\n") + kMailbox,
       "debounce_seconds must be"},
      {std::string("phone = \"1\"\nstate_file = \"s\"\nmax_per_hour = 1.5\n") + kMailbox,
       "max_per_hour must be"},
      {std::string("phone = \"1\"\nstate_file = \"s\"\nlog_level = \"loud\"\n") + kMailbox,
       "log_level must be"},
      {"phone = \"1\"\nstate_file = \"s\"\n[[mailbox]]\nurl = \"imap://h\"\n", "needs an account"},
      {"phone = \"1\"\nstate_file = \"s\"\n[[mailbox]]\naccount = \"A\"\n", "needs a url"},
      {std::string("phone = \"1\"\nstate_file = \"s\"\n") + kMailbox + kMailbox, "named twice"},
      {std::string("phone = \"1\"\nstate_file = \"s\"\n") + kMailbox + "idle = 1\n",
       "idle must be"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    auto config = ParseAnnounceConfig(test.text, "test.toml");
    ASSERT_FALSE(config);
    EXPECT_NE(config.ErrorMessage().find(test.said), std::string::npos) << config.ErrorMessage();
  }
  EXPECT_FALSE(LoadAnnounceConfig("/nonexistent/corvannounce.toml"));
}

}  // namespace
}  // namespace corv::announce
