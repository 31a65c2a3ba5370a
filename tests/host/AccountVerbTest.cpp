// `corvdevice account set|show` as a user meets it, and the running device's mail
// transport with accounts on real servers: the road of one e-mail announced by SMS
// over IMAP, and an account whose server never answers holding up no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/system/messaging/MailSyncQueue.h"
#include "support/Corvdevice.h"
#include "support/CuttingRelay.h"
#include "support/MailServers.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

namespace fs = std::filesystem;

// Sets up e-mail accounts by running the corvdevice program on temporary devices, then judges it
// by its exit code, its printed text and the files it leaves. The first two tests never start the
// device, so set and show work on its stored settings alone, and password files come from Written
// with the permission bits under test. The last test sets up both accounts before the device
// starts and keeps the running device in an inner scope, because the queue of sync requests is
// read only once the device has stopped.
std::string Written(const fs::path& file, const std::string& text, fs::perms perms) {
  std::ofstream(file) << text;
  // The stream above is a temporary, so the text is flushed and the file closed by now. The call
  // replaces the mode outright, so the umask has no say in whether others can read the file.
  fs::permissions(file, perms);
  return file.string();
}

TEST(AccountVerb, SetShowsTheServerAndNeverThePasswordAndEmbeddedReturnsToTheFolder) {
  TempDevice device({u"Work"});
  std::string password = Written(device.Path() / "pw", "Hidden-Pass-93\n", fs::perms(0600));
  // The account is named "work" here and shown as "Work" below, so the name is matched without
  // regard to case and printed as the device has it.
  ProgramRun set =
      Corvdevice(device, {"account", "set", "work", "--incoming", "imaps://ann@mail.example.com",
                          "--outgoing", "smtps://ann@mail.example.com:465", "--address",
                          "ann@example.com", "--password-file", password, "--size-limit", "20"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  ProgramRun show = Corvdevice(device, {"account", "show"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  // The whole text is compared, so the settings not given above are checked too: the CA file and
  // the 30 s timeout appear with their defaults, while the size limit is the 20 that was passed.
  EXPECT_EQ(show.out,
            "Work\n"
            "  incoming       imaps://ann@mail.example.com\n"
            "  outgoing       smtps://ann@mail.example.com:465\n"
            "  address        ann@example.com\n"
            "  password file  " +
                password +
                "\n"
                "  CA file        the system's certificates\n"
                "  size limit     20 KB\n"
                "  timeout        30 s\n");
  // Searches each regular file of the device for the password, in case set copied it into the
  // settings, a log or a database. The password file itself is skipped, since it holds the text by
  // design.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(device.Path())) {
    if (!entry.is_regular_file() || entry.path() == password) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("Hidden-Pass-93"), std::string::npos) << entry.path();
  }

  // Going back to the embedded folder must also drop the server's lines, which is why the full
  // output is compared again.
  ProgramRun embedded = Corvdevice(device, {"account", "set", "Work", "--embedded"});
  ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
  EXPECT_EQ(Corvdevice(device, {"account", "show", "Work"}).out,
            "Work\n  server         embedded folder " +
                (device.Path() / "mailserver" / "Work").string() + "\n");
}

TEST(AccountVerb, RefusesWhatCannotServeAnAccountInOneLine) {
  TempDevice device({u"Work"});
  // Mode 0644 lets group and others read the file, which is the one thing wrong with it.
  std::string open = Written(device.Path() / "open-pw", "secret\n", fs::perms(0644));
  // clang-format off
  struct Case {
    // Only the options that follow "account set Work"; the loop puts those three words in front.
    std::vector<std::string> arguments;
    const char* says;
    // 1 where a given value is refused, 2 where the options are incomplete, such as an outgoing
    // server without an address.
    int exitCode;
  } cases[] = {
      {{"--incoming", "smtp://ann@host"}, "is no incoming server", 1},
      {{"--incoming", "imap://ann@host", "--outgoing", "imaps://ann@host", "--address", "a@b"},
       "is no outgoing server", 1},
      {{"--incoming", "imap://ann:pw@host"}, "holds a password", 1},
      {{"--incoming", "imap://ann@host/Archive"}, "names more than a server", 1},
      {{"--incoming", "imap://ann@host", "--password-file", open}, "can be read by others; chmod 600 it", 1},
      {{"--incoming", "imap://ann@host", "--password-file", "/no/such/file"}, "cannot read the password file", 1},
      {{"--incoming", "imap://ann@host", "--outgoing", "smtp://host"}, "needs its e-mail address", 2},
      {{"--address", "a@b"}, "--incoming URL, or --embedded", 2},
      {{"--incoming", "imap://ann@host", "--timeout", "0"}, "the timeout is a number of seconds", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"account", "set", "Work"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramRun run = Corvdevice(device, arguments);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Exactly one newline: neither a usage text nor a second message may follow the reason.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The option is valid here, so only the account's name can be the cause, and the message must
  // list the names that exist.
  ProgramRun unknown = Corvdevice(device, {"account", "set", "Home", "--embedded"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no e-mail account \"Home\"; the device has: Work"), std::string::npos)
      << unknown.err;
  // All the cases ran on this one device, so a single look at the end shows whether any of them
  // stored part of its settings.
  EXPECT_EQ(Corvdevice(device, {"account", "show", "Work"}).out,
            "Work\n  server         embedded folder " +
                (device.Path() / "mailserver" / "Work").string() + "\n")
      << "nothing refused was kept";
}

// Work is pointed at a port that never answers and Home at a real IMAP server holding one message.
TEST(AccountVerb, ASilentServerOfOneAccountHoldsUpNoOtherOnTheRunningDevice) {
  MailServers servers;
  SilentPort silent;
  TempDevice device({u"Work", u"Home"});
  std::string user = servers.NewUser();
  servers.Deliver(user, "From: Ann <ann@corvane.test>\r\nSubject: over IMAP\r\n\r\nHello.\r\n");
  ProgramRun hung = Corvdevice(device, {"account", "set", "Work", "--incoming",
                                        "imaps://ann@127.0.0.1:" + std::to_string(silent.Port())});
  ASSERT_EQ(hung.exitCode, 0) << hung.err;
  ProgramRun home =
      Corvdevice(device, {"account", "set", "Home", "--incoming",
                          servers.Url(MailService::Imap, user), "--password-file",
                          servers.PasswordFile().string(), "--ca-file", servers.CaFile().string()});
  ASSERT_EQ(home.exitCode, 0) << home.err;
  {
    RunningDevice running(device);
    // Work is asked first on purpose: if accounts were synced one after another, Home would be
    // stuck behind it.
    ASSERT_EQ(Corvdevice(device, {"mail", "sync", "Work"}).exitCode, 0);
    ASSERT_EQ(Corvdevice(device, {"mail", "sync", "Home"}).exitCode, 0);
    ASSERT_TRUE(device.WaitForEvents("MailReceived", 1)) << "Home waited for Work's silent server";
    // Shows that Work was still waiting when Home's mail came. Had it failed quickly, the wait
    // above would have proved nothing.
    EXPECT_TRUE(device.Events("MailSyncFailed").empty())
        << "Work's server is still being waited for";
    EXPECT_EQ(device.Events("MailReceived")[0].value("account", ""), "Home");
    ProgramRun list = Corvdevice(device, {"mail", "list", "Home"});
    EXPECT_NE(list.out.find("ann@corvane.test\tover IMAP"), std::string::npos) << list.out;
  }
  // The device stopped without waiting out Work's 30 s; its request is kept for the
  // next boot.
  device::DeviceRoot root = device.Root();
  // Opened from the test's own process, on the files the stopped device left.
  device::MailSyncQueue queue(root);
  auto pending = queue.Pending();
  ASSERT_TRUE(pending) << pending.ErrorMessage();
  // One entry, not two: Home's request was served and has left the queue.
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].account, u"Work");
}

}  // namespace
}  // namespace corv::test
