// `corvdevice mail` and `init --account` as a user meets them: what list shows, and
// one line naming what exists, with exit status 1, for an account, folder or message
// that does not.
#include <gtest/gtest.h>

#include "support/Corvdevice.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

// No RunningDevice is made in this test, so the sent message is still in the Outbox when it is
// listed.
TEST(MailVerb, ListShowsOneLinePerMessageBeginningWithItsId) {
  TempDevice device({u"work"});
  ASSERT_EQ(
      Corvdevice(device, {"mail", "send", "work", "--to", "bo@example.com", "--subject", "Plan"})
          .exitCode,
      0);
  ProgramRun list = Corvdevice(device, {"mail", "list", "work", "--folder", "outbox"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  ASSERT_FALSE(list.out.empty());
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1);
  // The id is taken from the output, not assumed. Without a tab, find gives npos, id becomes the
  // whole output and the next comparison fails.
  std::string id = list.out.substr(0, list.out.find('\t'));
  // Six tab-separated fields: the fourth is empty, hence the two tabs in a row before the subject,
  // and the last is a dash. Comparing the whole string also pins the closing line end.
  EXPECT_EQ(list.out, id + "\t0x00000009\t0x00000000\t\tPlan\t-\n");
  // Without --folder the verb lists the Inbox, so the message in the Outbox must not show.
  EXPECT_EQ(Corvdevice(device, {"mail", "list", "work"}).out, "") << "the Inbox is empty";

  ProgramRun read = Corvdevice(device, {"mail", "read", "work", id});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  // The same id that read accepts is refused here, because mark-download takes only messages held
  // as headers only.
  ProgramRun complete = Corvdevice(device, {"mail", "mark-download", "work", id});
  EXPECT_EQ(complete.exitCode, 1);
  EXPECT_NE(complete.err.find("headers only"), std::string::npos) << complete.err;
}

// Two accounts are made so that the expected texts also pin the order in which names are listed.
// SMS and MMS are offered for list, but not for arrive or send, which need an e-mail account.
TEST(MailVerb, UnknownNamesGetOneLineNamingWhatExists) {
  TempDevice device({u"work", u"home"});
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"mail", "list", "office"}, "the device has: SMS, MMS, ActiveSync, work, home"},
      {{"mail", "arrive", "SMS", "--from", "a@b", "--subject", "s"},
       "no e-mail account \"SMS\"; the device has: ActiveSync, work, home"},
      {{"mail", "send", "office", "--to", "a@b", "--subject", "s"},
       "the device has: ActiveSync, work, home"},
      {{"mail", "list", "work", "--folder", "Archive"},
       "its folders: Inbox, Outbox, Sent Items, Drafts, Deleted Items"},
      {{"mail", "read", "work", "999"}, "no message 999 in work; its messages: none"},
      {{"mail", "mark-download", "home", "x1"}, "no message x1 in home"},
  };
  for (const Case& c : cases) {
    ProgramRun run = Corvdevice(device, c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments[1];
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // Exactly one line end: a usage text or a second message after the error would fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(MailVerb, InitRefusesAccountNamesThatCannotBeAStoreAndAFolder) {
  for (const char* name : {"../escape", "a/b", "SMS", "activesync", "", "tab\there"}) {
    // A new device for each name, so that nothing an earlier name left behind can decide the
    // checks on files.
    TempDevice device;
    std::filesystem::path fresh = device.Path() / "fresh";
    ProgramRun run = RunProgram(BuiltFile("corvdevice"),
                                {"--device", fresh.string(), "init", "--account", name});
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_FALSE(std::filesystem::exists(fresh / "device.json")) << name;
    // Aimed at "../escape": joined to a folder directly below mailserver, it would resolve to this
    // path.
    EXPECT_FALSE(std::filesystem::exists(fresh / "mailserver" / "escape")) << name;
  }
  // Each name is valid alone, but the two differ only in case and so count as the same account.
  TempDevice device;
  std::filesystem::path twice = device.Path() / "twice";
  ProgramRun run = RunProgram(BuiltFile("corvdevice"), {"--device", twice.string(), "init",
                                                        "--account", "Work", "--account", "work"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("twice"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace corv::test
