// One send/receive of an account against its mail server folder: sending the
// Outbox, receiving into the Inbox in full or as headers only, downloading marked
// messages, the ActiveSync store's create-then-modify, and files that are no mail.
#include "device/system/messaging/MailSendReceive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailServer.h"
#include "support/MessagingFixture.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using device::FolderRole;
using device::Property;

// The tests put files into an account's server folder with Arrive, run a send/receive with Notes,
// then look at the message stores, the server's subfolders and the logged events. The device and
// the temporary folder come from the base fixture and last through a test, so a second run sees
// what the first one left.
class MailSendReceiveTest : public MessagingFixture {
 protected:
  device::MailServer Server(const std::u16string& account) {
    return device::MailServer(temp.Root(), account);
  }
  // Gives the name of the file the server stored, by which tests find it again in its subfolders.
  // On failure the name is empty and the test is already marked as failed.
  std::string Arrive(const std::u16string& account, const std::string& eml) {
    auto name = Server(account).Arrive(eml);
    EXPECT_TRUE(name) << name.ErrorMessage();
    return name ? *name : std::string();
  }
  static std::string Mail(const std::string& subject, const std::string& body = "Hello.\r\n") {
    return "From: Ann <ann@example.com>\r\nSubject: " + subject +
           "\r\nDate: Tue, 22 Dec 2026 23:30:05 +0000\r\n\r\n" + body;
  }
  // Runs one send/receive and gives its notes, which name the files it refused; an empty list
  // means there were none. A failed run gives an empty list too, but is recorded as a failure
  // here.
  std::vector<std::string> Notes(const std::u16string& account) {
    auto run = device::MailSendReceive(*device).Run(account);
    EXPECT_TRUE(run) << run.ErrorMessage();
    return run ? *run : std::vector<std::string>{};
  }
  device::PropertyMap Only(const device::StoredObject& folder) {
    auto messages = Stores().Messages(folder.id);
    // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The count is therefore tested once more below, before front() is called.
    EXPECT_TRUE(messages && messages->size() == 1)
        << (messages ? messages->size() : 0) << " messages";
    if (!messages || messages->size() != 1) return {};
    return *Stores().ReadProperties(messages->front().id);
  }
  // Marks a headers-only message for download and runs a send/receive, which clears
  // both marks; gives what the message holds then.
  device::PropertyMap DownloadMarked(const std::u16string& account,
                                     const device::StoredObject& message) {
    // The status is replaced as a whole: the message stays marked as headers only and gets the
    // download mark as well.
    EXPECT_TRUE(Stores().ModifyMessage(
        message.id,
        {Property::Number(PR_MSG_STATUS, MSGSTATUS_HEADERONLY | MSGSTATUS_REMOTE_DOWNLOAD)}));
    EXPECT_TRUE(Notes(account).empty());
    auto downloaded = *Stores().ReadProperties(message.id);
    // The fallback of -1 makes a missing status fail, where 0 would look like cleared marks.
    EXPECT_EQ(device::NumberOr(downloaded, PR_MSG_STATUS, -1), 0);
    return downloaded;
  }
  std::vector<std::string> FilesIn(const std::u16string& account, const char* part) {
    std::vector<std::string> names;
    // The order of directory entries is unspecified, so callers may rely on the number of names or
    // on a single one, but not on which comes first.
    for (const auto& entry : std::filesystem::directory_iterator(Server(account).Folder() / part)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(MailSendReceiveTest, SendsTheUnsentMessagesOfTheOutboxAndMovesThemToSentItems) {
  device::StoredObject outbox = Folder(u"work", FolderRole::Outbox);
  device::StoredObject sent = Folder(u"work", FolderRole::SentItems);
  // Either flag alone is enough for a message to be sent. The third message has neither and shows
  // that being in the Outbox is not.
  for (auto [subject, flags] :
       {std::pair{u"unsent", MSGFLAG_UNSENT | MSGFLAG_READ}, std::pair{u"from me", MSGFLAG_FROMME},
        std::pair{u"neither", MSGFLAG_READ}}) {
    ASSERT_TRUE(Stores().CreateMessage(
        outbox.id,
        {Property::Text(PR_SUBJECT_W, subject), Property::Text(PR_DISPLAY_TO_W, u"bo@example.com"),
         Property::Text(PR_BODY_W, u"Body of it"), Property::Number(PR_MESSAGE_FLAGS, flags)}));
  }
  EXPECT_TRUE(Notes(u"work").empty());

  // Only the message that is neither unsent nor from me stays.
  auto left = Stores().Messages(outbox.id);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(device::TextOr(*Stores().ReadProperties(left->front().id), PR_SUBJECT_W), u"neither");
  auto moved = Stores().Messages(sent.id);
  ASSERT_EQ(moved->size(), 2u);
  for (const auto& message : *moved) {
    auto properties = *Stores().ReadProperties(message.id);
    // Once sent, a message must lose its unsent flag, which is what marked it for sending.
    EXPECT_EQ(device::NumberOr(properties, PR_MESSAGE_FLAGS, 0) & MSGFLAG_UNSENT, 0);
  }
  auto files = FilesIn(u"work", "sent");
  ASSERT_EQ(files.size(), 2u);
  // files[0] may be either of the two messages. They have the same recipient and body, so the
  // checks below hold for both. Binary mode keeps the CRLF line ends as they are in the file.
  std::ifstream in(Server(u"work").Folder() / "sent" / files[0], std::ios::binary);
  std::string eml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto mail = device::ParseEml(eml, false);
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->to, u"bo@example.com");
  // The messages were created without a sender, so the account's name stands in the From field.
  EXPECT_EQ(mail->senderAddress, u"work");
  // Every line of a message sent ends in CRLF, the last one too.
  EXPECT_EQ(mail->body, u"Body of it\r\n");
  auto events = temp.Events("MailSent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].value("account", ""), "work");
  // Events come in the order in which the messages were created in the Outbox.
  EXPECT_EQ(events[0].value("subject", ""), "unsent");
  EXPECT_EQ(events[1].value("subject", ""), "from me");
}

TEST_F(MailSendReceiveTest, ReceivesWaitingMessagesUnreadAndLargeOnesAsHeadersOnly) {
  // With a limit of 2 KB the first message comes whole, while the 3000 characters of the second
  // put it over.
  ASSERT_TRUE(device->Config().Update(
      [](device::DeviceSettings& settings) { settings.mailSizeLimitKb = 2; }));
  Arrive(u"work", Mail("small"));
  Arrive(u"work", Mail("large", std::string(3000, 'x')));
  EXPECT_TRUE(Notes(u"work").empty());

  device::StoredObject inbox = Folder(u"work", FolderRole::Inbox);
  auto messages = *Stores().Messages(inbox.id);
  ASSERT_EQ(messages.size(), 2u);
  auto small = *Stores().ReadProperties(messages[0].id);
  EXPECT_EQ(device::TextOr(small, PR_SUBJECT_W), u"small");
  EXPECT_EQ(device::TextOr(small, PR_SENDER_NAME_W), u"Ann");
  EXPECT_EQ(device::TextOr(small, PR_SENDER_EMAIL_ADDRESS_W), u"ann@example.com");
  EXPECT_EQ(device::TextOr(small, PR_BODY_W), u"Hello.\r\n");
  // An unread message has flags of 0, so the fallback is -1 to tell that from a missing property.
  EXPECT_EQ(device::NumberOr(small, PR_MESSAGE_FLAGS, -1), 0) << "unread";
  EXPECT_EQ(device::NumberOr(small, PR_MSG_STATUS, -1), 0);
  // The delivery time comes from the Date field of the mail, not from the time of the run.
  EXPECT_EQ(device::NumberOr(small, PR_MESSAGE_DELIVERY_TIME, 0),
            *device::ParseMailDate("22 Dec 2026 23:30:05 +0000"));
  auto headers = *Stores().ReadProperties(messages[1].id);
  EXPECT_EQ(device::TextOr(headers, PR_SUBJECT_W), u"large");
  EXPECT_EQ(device::NumberOr(headers, PR_MSG_STATUS, 0), MSGSTATUS_HEADERONLY);
  EXPECT_EQ(device::TextOr(headers, PR_BODY_W), u"");
  // The size is that of the whole mail on the server, although no body has been stored yet.
  EXPECT_GT(device::NumberOr(headers, PR_MESSAGE_SIZE, 0), 3000);

  // A message received as headers only leaves new/ like the others. Its file stays in cur/, and
  // the download below still gets the body.
  EXPECT_TRUE(FilesIn(u"work", "new").empty());
  EXPECT_EQ(FilesIn(u"work", "cur").size(), 2u);
  auto received = temp.Events("MailReceived");
  ASSERT_EQ(received.size(), 2u);
  // The fallback is the opposite of the expected value, so an event without the field fails.
  EXPECT_EQ(received[0].value("headersOnly", true), false);
  EXPECT_EQ(received[1].value("subject", ""), "large");
  EXPECT_EQ(received[1].value("headersOnly", false), true);

  // Marked for download, the next send/receive brings the body and clears the mark;
  // nothing is received twice.
  auto downloaded = DownloadMarked(u"work", messages[1]);
  EXPECT_EQ(device::TextOr(downloaded, PR_BODY_W), std::u16string(3000, u'x'));
  auto downloads = temp.Events("MailDownloaded");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].value("subject", ""), "large");
  // The download fills in the message that is already there: the Inbox still holds two and no
  // further receipt is logged.
  EXPECT_EQ(Stores().Messages(inbox.id)->size(), 2u);
  EXPECT_EQ(temp.Events("MailReceived").size(), 2u);
}

TEST_F(MailSendReceiveTest, TheActiveSyncStoreCreatesThenModifiesEachMessageOnce) {
  RecordingSink sink;  // declared first: the store's subscriptions hold it until the store goes
  ComPtr<IMsgStore> store = OpenStore(u"ActiveSync");
  ULONG connection = 0;
  // A null entry ID of length 0 subscribes to the whole store, so events from any folder in it
  // would be seen.
  ASSERT_EQ(store->Advise(0, nullptr, 0x7C, &sink, &connection), S_OK);
  Arrive(u"ActiveSync", Mail("synced"));
  EXPECT_TRUE(Notes(u"ActiveSync").empty());
  // Notifications reach the sink only while messages are pumped, so the test has to pump until
  // both have come.
  ASSERT_TRUE(PumpUntil([&] { return sink.seen.size() >= 2; }));
  // The condition is never true, so this pumps for the full 100 milliseconds and gives an unwanted
  // third event time to show up before the exact count is checked.
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[0].event, fnevObjectCreated);
  EXPECT_EQ(sink.seen[1].event, fnevObjectModified);
  // Both events must be about one and the same message, not about a second one created beside it.
  EXPECT_EQ(sink.seen[0].entryId, sink.seen[1].entryId);
  EXPECT_EQ(sink.seen[1].parentId, Folder(u"ActiveSync", FolderRole::Inbox).entryId);
  auto message = Only(Folder(u"ActiveSync", FolderRole::Inbox));
  EXPECT_EQ(device::TextOr(message, PR_BODY_W), u"Hello.\r\n");
}

TEST_F(MailSendReceiveTest, FilesThatAreNoMailAreRefusedAndTheRestStillArrives) {
  std::string refused = Arrive(u"work", "no header here\n\njust text\n");
  // The explicit length keeps the bytes after the NUL in the message. Binary content is no reason
  // to refuse it, as it starts with a header field.
  Arrive(u"work", std::string("From: x@example.com\n\n\x00\xff binary", 27));
  // The same subject twice, here as an encoded word and below as raw bytes that are not valid
  // UTF-8; both must arrive as the same text.
  Arrive(u"work", "Subject: =?utf-8?q?=C3=A9t=C3=A9?=\n\n");
  Arrive(u"work", "Subject: \xe9t\xe9\n\n");
  auto notes = Notes(u"work");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(refused), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("no header"), std::string::npos) << notes[0];
  // The refused file is moved out of new/ under its own name, so the next run does not meet it
  // again.
  EXPECT_EQ(FilesIn(u"work", "rejected"), std::vector<std::string>{refused});
  EXPECT_TRUE(FilesIn(u"work", "new").empty());

  auto messages = *Stores().Messages(Folder(u"work", FolderRole::Inbox).id);
  ASSERT_EQ(messages.size(), 3u);
  std::vector<std::u16string> subjects;
  for (const auto& message : messages) {
    subjects.push_back(device::TextOr(*Stores().ReadProperties(message.id), PR_SUBJECT_W));
  }
  // The order is that of arrival. The empty subject belongs to the binary message, which has no
  // Subject field.
  EXPECT_EQ(subjects, (std::vector<std::u16string>{u"", u"\u00e9t\u00e9", u"\u00e9t\u00e9"}));
  EXPECT_EQ(temp.Events("MailReceived").size(), 3u);
}

// What arrives in the server's folder is read by the MIME library: header words and
// bodies in their charsets, the text/plain part of a multipart message, in full and,
// past the size limit, as headers first and the text on download.
TEST_F(MailSendReceiveTest, MultipartMessagesInTheirCharsetsArriveAsTheirText) {
  ASSERT_TRUE(device->Config().Update(
      [](device::DeviceSettings& settings) { settings.mailSizeLimitKb = 2; }));
  // The HTML part comes first, so taking simply the first part would give the wrong body. The
  // padding goes into that part and makes the mail larger without changing the text expected from
  // it.
  auto multipart = [](const std::string& subject, const std::string& padding) {
    return "From: =?koi8-r?B?6dfBziDwxdTSz9c=?= <ivan@example.ru>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Tue, 22 Dec 2026 23:30:05 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"sep\"\r\n\r\n"
           "--sep\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML</p>" +
           padding +
           "\r\n--sep\r\nContent-Type: text/plain; charset=koi8-r\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n5M/C0s/FINXU0s8NCg==\r\n--sep--\r\n";
  };
  Arrive(u"work", multipart("=?koi8-r?B?8NLJ18XULCDNydI=?=", ""));
  // The subject is in Shift_JIS while the sender and the plain text are in KOI8-R, so one charset
  // for the whole message would garble something. The 3000 spaces take the mail over the 2 KB
  // limit.
  Arrive(u"work", multipart("=?Shift_JIS?B?k/qWe4zqgsyMj5a8?=", std::string(3000, ' ')));
  EXPECT_TRUE(Notes(u"work").empty());

  const std::u16string text = u"\u0414\u043e\u0431\u0440\u043e\u0435 \u0443\u0442\u0440\u043e\r\n";
  auto messages = *Stores().Messages(Folder(u"work", FolderRole::Inbox).id);
  ASSERT_EQ(messages.size(), 2u);
  auto whole = *Stores().ReadProperties(messages[0].id);
  EXPECT_EQ(device::TextOr(whole, PR_SUBJECT_W),
            u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440");
  EXPECT_EQ(device::TextOr(whole, PR_SENDER_NAME_W),
            u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432");
  EXPECT_EQ(device::TextOr(whole, PR_BODY_W), text);
  auto headers = *Stores().ReadProperties(messages[1].id);
  EXPECT_EQ(device::TextOr(headers, PR_SUBJECT_W), u"\u65e5\u672c\u8a9e\u306e\u4ef6\u540d");
  EXPECT_EQ(device::NumberOr(headers, PR_MSG_STATUS, 0), MSGSTATUS_HEADERONLY);
  // Nothing of the HTML part may stand in for the body before the download.
  EXPECT_EQ(device::TextOr(headers, PR_BODY_W), u"");

  auto downloaded = DownloadMarked(u"work", messages[1]);
  // The downloaded text goes through the same choice of part and charset as a message received
  // whole, so it equals the body of the first one.
  EXPECT_EQ(device::TextOr(downloaded, PR_BODY_W), text);
}

TEST_F(MailSendReceiveTest, AnAccountTheDeviceLacksOrThatIsNoMailAccountIsRefused) {
  auto unknown = device::MailSendReceive(*device).Run(u"nowhere");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.ErrorMessage().find("nowhere"), std::string::npos);
  // The device does have an SMS store, but it is no mail account, so the run must fail instead of
  // ending with nothing to do.
  EXPECT_FALSE(device::MailSendReceive(*device).Run(u"SMS"));
  // Account names are matched as the store's display name, in any letter case.
  Arrive(u"work", Mail("case"));
  EXPECT_TRUE(device::MailSendReceive(*device).Run(u"WORK"));
  // The mail that waited for "work" was received by the run for "WORK", into the same store.
  EXPECT_EQ(Stores().Messages(Folder(u"work", FolderRole::Inbox).id)->size(), 1u);
}

// The device went down after a message was stored and before its file left new/:
// the next send/receive finds the message by the file's name and stores it no
// second time; an ActiveSync message created but never modified gets its
// modification.
TEST_F(MailSendReceiveTest, AFileLeftInNewAfterItsMessageWasStoredIsStoredOnce) {
  for (const std::u16string account : {u"work", u"ActiveSync"}) {
    std::string name = Arrive(account, Mail("once"));
    EXPECT_TRUE(Notes(account).empty());
    std::filesystem::path folder = Server(account).Folder();
    // Moving the file back from cur/ to new/ restores the state of a device that stopped between
    // storing the message and moving its file.
    std::filesystem::rename(folder / "cur" / name, folder / "new" / name);
    EXPECT_TRUE(Notes(account).empty());
    // Only fails unless there is exactly one message, so a second copy would show here.
    auto message = Only(Folder(account, FolderRole::Inbox));
    EXPECT_EQ(device::TextOr(message, PR_SUBJECT_W), u"once");
    EXPECT_TRUE(FilesIn(account, "new").empty());
    // The repeated run must still finish the move, or the file would be met again each time.
    EXPECT_EQ(FilesIn(account, "cur"), std::vector<std::string>{name});
  }
  // Four runs over two accounts log two receipts: a run that finds its message already stored logs
  // none.
  EXPECT_EQ(temp.Events("MailReceived").size(), 2u) << "each message is received once";

  std::string name = Arrive(u"ActiveSync", Mail("half"));
  auto inbox = Folder(u"ActiveSync", FolderRole::Inbox);
  // Builds the half-done state by hand: a message with a subject and the server's file name, but
  // no body or size. The file name is its only link to the mail waiting in new/.
  auto half = Stores().CreateMessage(inbox.id,
                                     {Property::Text(PR_SUBJECT_W, u"half"),
                                      Property::Text(device::kServerFileProperty, ToUtf16(name))});
  ASSERT_TRUE(half);
  EXPECT_TRUE(Notes(u"ActiveSync").empty());
  auto messages = *Stores().Messages(inbox.id);
  // One message from the loop above and the half-done one; a third would mean that the file had
  // been stored anew.
  ASSERT_EQ(messages.size(), 2u);
  auto completed = *Stores().ReadProperties(half->id);
  // Read by the ID of the message created by hand, which shows that this very message was
  // completed and not replaced.
  EXPECT_EQ(device::TextOr(completed, PR_BODY_W), u"Hello.\r\n");
  EXPECT_GT(device::NumberOr(completed, PR_MESSAGE_SIZE, 0), 0);
}

}  // namespace
}  // namespace corv::test
