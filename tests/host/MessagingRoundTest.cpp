// The running device's transports, driven from the command line as a user would:
// mail waiting on the server comes into the Inbox on a send/receive request and a
// sink in another process sees it; a composed message is sent; requests made while
// the device was down run when it boots; and SMS go through the SMS transport with
// and without a rule client.
#include <gtest/gtest.h>

#include <filesystem>

#include "device/system/messaging/RuleClients.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsRegistry.h"
#include "support/Corvdevice.h"
#include "support/KernelHarness.h"
#include "support/MessagingFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using device::FolderRole;

// Commands run as separate corvdevice processes, while the checks read the same device's stores
// from the test's own process. A passing check therefore shows that a change crossed from one
// process to another.
class MessagingRound : public MessagingFixture {
 protected:
  // A failed assertion here returns from Run alone. The test that called it goes on, and its later
  // checks fail too.
  void Run(const std::vector<std::string>& arguments) {
    ProgramRun run = Corvdevice(temp, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // Counts every entry in one folder of the "work" account on the mail server. The iterator throws
  // if that folder does not exist.
  std::size_t FilesIn(const char* part) {
    auto folder = temp.Root().MailServerDir() / "work" / part;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
  }
};

TEST_F(MessagingRound, ArrivedMailComesInOnARequestAndASinkInAnotherProcessSeesIt) {
  RunningDevice running(temp);
  // The watcher has to be up before the mail comes in, because a sink hears only of changes made
  // after it was registered.
  std::unique_ptr<ProbeProcess> watcher = StartAdviseWatcher(u"work 1");
  ASSERT_TRUE(watcher);

  Run({"mail", "arrive", "work", "--from", "ann@example.com", "--subject", "Agenda"});
  // `arrive` only puts the mail on the server, and this request brings it into the Inbox. The
  // running device does the work, so the event has to be waited for.
  Run({"mail", "sync", "work"});
  ASSERT_TRUE(temp.WaitForEvents("MailReceived", 1));
  EXPECT_EQ(watcher->WaitForExit(), 0u);
  auto messages = *Stores().Messages(Folder(u"work", FolderRole::Inbox).id);
  ASSERT_EQ(messages.size(), 1u);
  auto properties = *Stores().ReadProperties(messages[0].id);
  EXPECT_EQ(device::TextOr(properties, PR_SUBJECT_W), u"Agenda");
  // The fallback of -1 has every bit set, so a message without flags fails this check instead of
  // passing as unread.
  EXPECT_EQ(device::NumberOr(properties, PR_MESSAGE_FLAGS, -1) & MSGFLAG_READ, 0);
  // The expected line holds the entry ids of this message and of its Inbox, so a notification
  // about another object does not match.
  EXPECT_TRUE(WaitForDebugText(
      temp, "notified 0x04 5 " + device::HexText(messages[0].entryId) + " " +
                device::HexText(Folder(u"work", FolderRole::Inbox).entryId) + " -"));
  EXPECT_EQ(temp.Events("MailReceived")[0].value("process", ""), "corvdevice");

  // A composed message goes out on the next request, made by this process.
  Run({"mail", "send", "work", "--to", "bo@example.com", "--subject", "Re: Agenda"});
  ASSERT_EQ(Library().MailSyncMessages(u"work", 9), S_OK);
  ASSERT_TRUE(temp.WaitForEvents("MailSent", 1));
  EXPECT_EQ(temp.Events("MailSent")[0].value("subject", ""), "Re: Agenda");
  // The send is checked at three ends: a copy in Sent Items, nothing left in the Outbox and one
  // file on the server. Copying without clearing the Outbox would fail here.
  EXPECT_EQ(Stores().Messages(Folder(u"work", FolderRole::SentItems).id)->size(), 1u);
  EXPECT_TRUE(Stores().Messages(Folder(u"work", FolderRole::Outbox).id)->empty());
  EXPECT_EQ(FilesIn("sent"), 1u);
}

TEST_F(MessagingRound, RequestsMadeWhileTheDeviceIsDownRunWhenItBoots) {
  Run({"mail", "arrive", "work", "--from", "ann@example.com", "--subject", "Overnight", "--size-kb",
       "60"});
  // With no device running the request still exits with 0, but nothing is received until the boot
  // below.
  Run({"mail", "sync", "work"});
  EXPECT_TRUE(temp.Events("MailReceived").empty());
  RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("MailReceived", 1));
  auto received = temp.Events("MailReceived")[0];
  EXPECT_EQ(received.value("subject", ""), "Overnight");
  EXPECT_EQ(received.value("headersOnly", false), true) << "60 KB is over the 50 KB limit";

  // Marked for download, it comes in full on the next request.
  auto messages = *Stores().Messages(Folder(u"work", FolderRole::Inbox).id);
  ASSERT_EQ(messages.size(), 1u);
  // Messages are named to the verb by their store id in decimal.
  Run({"mail", "mark-download", "work", std::to_string(messages[0].id)});
  Run({"mail", "sync", "work"});
  ASSERT_TRUE(temp.WaitForEvents("MailDownloaded", 1));
  // The id from before the download is used again, so the full body must land in the same message
  // and not in a second one.
  auto properties = *Stores().ReadProperties(messages[0].id);
  // The status must be present and zero. A missing property would give -1 and fail.
  EXPECT_EQ(device::NumberOr(properties, PR_MSG_STATUS, -1), 0);
  // The bound of 60,000 characters lies just under 60 x 1024 = 61,440, far more than a message
  // with headers only would hold.
  EXPECT_GT(device::TextOr(properties, PR_BODY_W).size(), 60u * 1000);
}

TEST_F(MessagingRound, SmsGoThroughTheTransportWithAndWithoutARuleClient) {
  // Unlike a mail request, an SMS is not kept for the next boot: with the device down the verb
  // fails at once.
  ProgramRun stopped = Corvdevice(temp, {"sms", "+1", "early"});
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.err.find("not running"), std::string::npos) << stopped.err;

  RunningDevice running(temp);
  ProgramRun plain = Corvdevice(temp, {"sms", "+4915112345", "Hi there"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "delivered to the SMS inbox\n");
  // The events are read without waiting, which relies on the verb returning only after the
  // delivery has been logged.
  ASSERT_EQ(temp.Events("SmsArrived").size(), 1u);
  ASSERT_EQ(temp.Events("SmsDelivered").size(), 1u);
  EXPECT_EQ(temp.Events("SmsDelivered")[0].value("text", ""), "Hi there");

  KernelHarness::Install(temp, "TestRuleClient.so", "Windows/TestRuleClient.dll");
  const char16_t* deleter = u"{5E1F0002-7E57-4A11-8000-000000000002}";
  SettingsRegistry key(device->Registry());
  // A rule client needs two entries: this COM registration, which leads from the CLSID to the DLL,
  // and a value named by the same CLSID under the SMS rules key.
  std::u16string server = std::u16string(u"CLSID\\") + deleter + u"\\InprocServer32";
  ASSERT_EQ(key.CreateKey(HKEY_CLASSES_ROOT, server.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          nullptr),
            ERROR_SUCCESS);
  // The empty name writes the key's default value, where COM looks for the path of the server DLL.
  ASSERT_EQ(key.WriteText(u"", u"\\Windows\\TestRuleClient.dll"), ERROR_SUCCESS);
  ASSERT_EQ(key.CreateKey(HKEY_LOCAL_MACHINE, device::kSmsRulesKey, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(key.WriteDword(deleter, 1), ERROR_SUCCESS);
  key.CloseKey();

  // The device has been running since before the client was registered, so the new rule must take
  // effect without a restart.
  ProgramRun handled = Corvdevice(temp, {"sms", "mailer@example.com", "new mail, delete me"});
  ASSERT_EQ(handled.exitCode, 0) << handled.err;
  EXPECT_EQ(handled.out, "deleted by the rule client " + ToUtf8(deleter) + "\n");
  auto deleted = temp.Events("SmsDeleted");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].value("by", ""), ToUtf8(deleter));
  EXPECT_TRUE(WaitForDebugText(temp, "deleter saw mailer@example.com: new mail, delete me"));
  // The one message left is "Hi there". The deleted SMS must not have reached the Inbox.
  EXPECT_EQ(Stores().Messages(Folder(u"SMS", FolderRole::Inbox).id)->size(), 1u);

  ProgramRun refused = Corvdevice(temp, {"sms", "", "no sender"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("sender"), std::string::npos) << refused.err;
  // The two arrivals are the plain SMS and the deleted one. An SMS refused for its empty sender
  // must not be logged as arrived.
  EXPECT_EQ(temp.Events("SmsArrived").size(), 2u);
}

}  // namespace
}  // namespace corv::test
