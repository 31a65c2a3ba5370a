// Send/receive of accounts with real servers, against Dovecot and OpenSMTPD on
// loopback: IMAP and POP3 fetch each new message once, large ones as headers only
// until marked for download; messages stay on the server, read ones become \Seen
// there; a renumbered mailbox doubles nothing; SMTP sends the Outbox into another
// account's mailbox.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "device/system/Device.h"
#include "device/system/messaging/MailAccountSettings.h"
#include "device/system/messaging/MailSendReceive.h"
#include "support/CuttingRelay.h"
#include "support/MailServers.h"
#include "support/MessagingFixture.h"
#include "support/WaitUntil.h"
#include "text/Utf.h"

namespace corv::test {
namespace {

using device::FolderRole;
using device::MailAccountServer;
using device::Property;

// Runs the device's send/receive against live mail servers and checks what reaches its message
// stores, its event journal and the server's own listing. The servers are started once for the
// suite and shared, so the tests take new mailbox users to stay apart, and what a test does to the
// shared servers has to be put back. A test writes an account's settings with Serve, may change
// the returned copy and write it again with Keep, delivers mail, calls Run, then reads the result.
// A server that fails does not make Run itself fail: it shows as notes and a MailSyncFailed event.
class ServerSendReceiveTest : public MessagingFixture {
 protected:
  ServerSendReceiveTest() : MessagingFixture({u"work", u"home"}) {}

  static void SetUpTestSuite() { servers = std::make_unique<MailServers>(); }
  static void TearDownTestSuite() { servers.reset(); }

  // The account served by the user's mailbox over that service.
  MailAccountServer Serve(const std::u16string& account, MailService incoming,
                          const std::string& user) {
    // The returned settings are a copy of what was just written; a change to them has no effect on
    // the account until Keep writes them again.
    MailAccountServer server;
    server.incoming = servers->Url(incoming, user);
    server.passwordFile = servers->PasswordFile().string();
    server.caFile = servers->CaFile().string();
    server.timeoutSeconds = 5;
    Keep(account, server);
    return server;
  }
  // Apart from Serve because ASSERT_TRUE may only stand in a function that returns void. Opening
  // the settings afresh here means the next Run has to find them in the messaging file.
  void Keep(const std::u16string& account, const MailAccountServer& server) {
    auto settings = device::MailAccountSettings::Open(temp.Root().MessagingFile());
    ASSERT_TRUE(settings) << settings.ErrorMessage();
    ASSERT_TRUE(settings->Write(account, server));
  }
  std::vector<std::string> Run(const std::u16string& account) {
    // A new MailSendReceive for each run, so what was fetched before must be known from the
    // device's stored state and not from this object. The expectation is not fatal: on an error
    // the test goes on with an empty list.
    auto run = device::MailSendReceive(*device).Run(account);
    EXPECT_TRUE(run) << run.ErrorMessage();
    return run ? *run : std::vector<std::string>{};
  }
  // The Inbox's messages, oldest first, with their properties.
  std::vector<std::pair<device::StoredObject, device::PropertyMap>> Inbox(
      const std::u16string& account) {
    std::vector<std::pair<device::StoredObject, device::PropertyMap>> messages;
    auto inbox = Stores().Messages(Folder(account, FolderRole::Inbox).id);
    for (const auto& message : *inbox) {
      messages.emplace_back(message, *Stores().ReadProperties(message.id));
    }
    return messages;
  }
  std::vector<std::u16string> Subjects(const std::u16string& account) {
    std::vector<std::u16string> subjects;
    for (const auto& [message, properties] : Inbox(account)) {
      subjects.push_back(device::TextOr(properties, PR_SUBJECT_W));
    }
    return subjects;
  }
  static std::string Body(std::size_t bodyBytes) {
    std::string body = "Hello from the server.\r\n";
    while (body.size() < bodyBytes) body += "A line that makes the message as large as asked.\r\n";
    return body;
  }
  // A message of its own Message-ID.
  static std::string Mail(const std::string& subject, std::size_t bodyBytes = 0) {
    // Counts over all tests in the process, so two messages never share a Message-ID even when
    // subject and body are equal. The Date is the same in each, so it cannot tell them apart or
    // order them.
    static int made = 0;
    std::string body = Body(bodyBytes);
    return "From: Ann Smith <ann@corvane.test>\r\nTo: someone@corvane.test\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + std::to_string(++made) +
           ".mail@corvane.test>\r\nDate: Tue, 22 Dec 2026 23:30:05 +0000\r\n\r\n" + body;
  }
  // Joins the notes into one text, so that a comparison with "" prints them when a run was
  // expected to have none.
  static std::string Shown(const std::vector<std::string>& notes) {
    std::string text;
    for (const auto& note : notes) text += note + "\n";
    return text;
  }

  static std::unique_ptr<MailServers> servers;
};

std::unique_ptr<MailServers> ServerSendReceiveTest::servers;

TEST_F(ServerSendReceiveTest, ImapFetchesEachNewMessageOnceAndMarksReadOnesSeenOnTheServer) {
  for (MailService service : {MailService::Imap, MailService::Imaps}) {
    SCOPED_TRACE(servers->Url(service));
    std::string user = servers->NewUser();
    // Each service gets an account of its own, so both rounds start from an empty Inbox and can
    // compare the full list of subjects.
    std::u16string account = service == MailService::Imap ? u"work" : u"home";
    Serve(account, service, user);
    servers->Deliver(user, Mail("first"));
    servers->Deliver(user, Mail("second"));
    EXPECT_EQ(Shown(Run(account)), "");
    // The first run took two messages; this one may add only the third, and the run after it
    // nothing at all. A message fetched twice would show up in the subjects below.
    servers->Deliver(user, Mail("third"));
    EXPECT_EQ(Shown(Run(account)), "");
    EXPECT_EQ(Shown(Run(account)), "");
    EXPECT_EQ(Subjects(account), (std::vector<std::u16string>{u"first", u"second", u"third"}));

    auto inbox = Inbox(account);
    const auto& first = inbox[0].second;
    EXPECT_EQ(device::TextOr(first, PR_SENDER_EMAIL_ADDRESS_W), u"ann@corvane.test");
    EXPECT_EQ(device::TextOr(first, PR_BODY_W), u"Hello from the server.\r\n");
    // The fallback of -1 makes a missing property fail as well; 0 must really be stored.
    EXPECT_EQ(device::NumberOr(first, PR_MESSAGE_FLAGS, -1), 0) << "unread";
    EXPECT_EQ(device::NumberOr(first, PR_MSG_STATUS, -1), 0);
    // Fetched, every message is still on the server and none is \Seen there.
    std::string listing = servers->Listing(user);
    EXPECT_EQ(listing.find("\\Seen"), std::string::npos) << listing;
    EXPECT_NE(listing.find("uid: 3"), std::string::npos) << listing;

    // Read on the device, the second becomes \Seen at the next send/receive.
    ASSERT_TRUE(Stores().ModifyMessage(inbox[1].first.id,
                                       {Property::Number(PR_MESSAGE_FLAGS, MSGFLAG_READ)}));
    EXPECT_EQ(Shown(Run(account)), "");
    listing = servers->Listing(user);
    // The flags line follows its uid line in the listing, so searching for both together ties
    // \Seen to message 2 and, below, rules it out for message 1.
    EXPECT_NE(listing.find("uid: 2\nflags: \\Seen"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("uid: 1\nflags: \\Seen"), std::string::npos) << listing;
  }
  // Two services with three messages each: six events, so the repeated runs journalled nothing
  // twice.
  EXPECT_EQ(temp.Events("MailReceived").size(), 6u);
  EXPECT_TRUE(temp.Events("MailSyncFailed").empty());
}

TEST_F(ServerSendReceiveTest, LargeMessagesArriveAsHeadersOnlyUntilMarkedForDownload) {
  for (MailService service : {MailService::Imaps, MailService::Pop3, MailService::Pop3s}) {
    SCOPED_TRACE(servers->Url(service));
    std::string user = servers->NewUser();
    MailAccountServer server = Serve(u"work", service, user);
    // The large body has 5024 bytes, well over 2 KB, while the small message stays well under it.
    // Serve has already written the account without this limit, hence the second write.
    server.sizeLimitKb = 2;
    Keep(u"work", server);
    // The three rounds share the account \"work\", whose Inbox grows by two a round (0, 2, 4), so
    // positions and sizes are taken relative to this count.
    std::size_t before = Inbox(u"work").size();
    servers->Deliver(user, Mail("small"));
    servers->Deliver(user, Mail("large", 5000));
    EXPECT_EQ(Shown(Run(u"work")), "");
    auto inbox = Inbox(u"work");
    ASSERT_EQ(inbox.size(), before + 2);
    const auto& [largeMessage, large] = inbox.back();
    EXPECT_EQ(device::TextOr(large, PR_SUBJECT_W), u"large");
    EXPECT_EQ(device::NumberOr(large, PR_MSG_STATUS, 0), MSGSTATUS_HEADERONLY);
    EXPECT_EQ(device::TextOr(large, PR_BODY_W), u"");
    // The size is that of the message on the server, known although the body has not been fetched.
    EXPECT_GT(device::NumberOr(large, PR_MESSAGE_SIZE, 0), 5000);
    EXPECT_EQ(device::NumberOr(inbox[before].second, PR_MSG_STATUS, -1), 0);

    // The download mark is added to the header-only status, not put in its place. The next run
    // fills the same stored message, found again by its id, and brings the status back to 0.
    ASSERT_TRUE(Stores().ModifyMessage(
        largeMessage.id,
        {Property::Number(PR_MSG_STATUS, MSGSTATUS_HEADERONLY | MSGSTATUS_REMOTE_DOWNLOAD)}));
    EXPECT_EQ(Shown(Run(u"work")), "");
    auto downloaded = *Stores().ReadProperties(largeMessage.id);
    EXPECT_EQ(device::NumberOr(downloaded, PR_MSG_STATUS, -1), 0);
    EXPECT_EQ(device::TextOr(downloaded, PR_BODY_W), ToUtf16(Body(5000)));
    EXPECT_EQ(Inbox(u"work").size(), before + 2) << "nothing is fetched twice";
    EXPECT_NE(servers->Listing(user).find("uid: 2"), std::string::npos) << "it stays on the server";
  }
  auto downloads = temp.Events("MailDownloaded");
  ASSERT_EQ(downloads.size(), 3u);
  EXPECT_EQ(downloads[0].value("subject", ""), "large");
}

TEST_F(ServerSendReceiveTest, ARenumberedImapMailboxIsFetchedAnewWithoutDuplicates) {
  std::string user = servers->NewUser();
  Serve(u"work", MailService::Imaps, user);
  servers->Deliver(user, Mail("kept"));
  EXPECT_EQ(Shown(Run(u"work")), "");
  // After the renumbering the earlier uids no longer tell which messages the device has. The first
  // run must recognise \"kept\" and add only \"after\"; the second shows that the new numbering
  // was remembered.
  servers->Renumber(user);
  servers->Deliver(user, Mail("after"));
  EXPECT_EQ(Shown(Run(u"work")), "");
  EXPECT_EQ(Shown(Run(u"work")), "");
  EXPECT_EQ(Subjects(u"work"), (std::vector<std::u16string>{u"kept", u"after"}));
}

TEST_F(ServerSendReceiveTest, SmtpSendsTheOutboxIntoAnotherAccountsMailbox) {
  if (!servers->SmtpRuns()) GTEST_SKIP() << servers->SmtpWhyNot();
  std::string to = servers->NewUser();
  Serve(u"home", MailService::Imaps, to);
  struct Case {
    MailService outgoing;
    std::string user;
    const char* subject;
  };
  for (const Case& road : {Case{MailService::Submissions, "bob", "over smtps with a login"},
                           Case{MailService::Submission, "bob", "over STARTTLS with a login"},
                           Case{MailService::Smtp, "", "plain on loopback without a login"}}) {
    SCOPED_TRACE(road.subject);
    // The incoming mailbox is new and empty in each round, so the run has nothing to fetch and any
    // note concerns the sending.
    MailAccountServer server = Serve(u"work", MailService::Imaps, servers->NewUser());
    server.outgoing = servers->Url(road.outgoing, road.user);
    server.address = "bob@corvane.test";
    Keep(u"work", server);
    device::StoredObject outbox = Folder(u"work", FolderRole::Outbox);
    ASSERT_TRUE(Stores().CreateMessage(
        outbox.id, {Property::Text(PR_SUBJECT_W, ToUtf16(road.subject)),
                    Property::Text(PR_DISPLAY_TO_W, ToUtf16("Reader <" + to + "@corvane.test>")),
                    Property::Text(PR_BODY_W, u"Sent for real."),
                    Property::Number(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_READ)}));
    EXPECT_EQ(Shown(Run(u"work")), "");
    EXPECT_TRUE(Stores().Messages(outbox.id)->empty());
  }
  // Checked after the loop because the rounds share one Sent Items folder: three roads, one
  // message each.
  EXPECT_EQ(Stores().Messages(Folder(u"work", FolderRole::SentItems).id)->size(), 3u);
  EXPECT_EQ(temp.Events("MailSent").size(), 3u);

  // The relay delivers within moments; the receiving account fetches them.
  bool arrived = test::WaitUntil(
      [&] {
        // Each poll is a full send/receive of the receiving account, as a delivered message
        // reaches its Inbox only through one. Run's expectation also applies to each poll, so an
        // error while waiting fails the test.
        Run(u"home");
        return Inbox(u"home").size() == 3;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(100));
  ASSERT_TRUE(arrived) << Inbox(u"home").size() << " of 3 arrived";
  for (const auto& [message, properties] : Inbox(u"home")) {
    EXPECT_EQ(device::TextOr(properties, PR_SENDER_EMAIL_ADDRESS_W), u"bob@corvane.test");
    // The sender's name is the name of the sending account, while the address comes from its
    // settings. The body gains a line end on its way through the servers.
    EXPECT_EQ(device::TextOr(properties, PR_SENDER_NAME_W), u"work");
    EXPECT_EQ(device::TextOr(properties, PR_BODY_W), u"Sent for real.\r\n");
  }
}

// Each fault gives one MailSyncFailed naming the account and the reason, stores
// nothing, and the next send/receive, the fault gone, fetches every message once.
TEST_F(ServerSendReceiveTest, AFailingServerGivesOneMailSyncFailedAndTheNextSendReceiveResumes) {
  // make spoils a copy of working settings; reason is a part of the journalled text that must
  // appear. \"imeout\" leaves out the first letter so that either case of it matches.
  struct Fault {
    const char* what;
    std::function<void(MailAccountServer&)> make;
    const char* reason;
  };
  // The faults below capture these three by reference, so they must be declared first. user is
  // empty while the table is built and gets its value in each round before make runs.
  SilentPort silent;
  std::unique_ptr<CuttingRelay> relay;
  std::string user;
  const std::vector<Fault> faults = {
      {"a refused login",
       [&](MailAccountServer& server) {
         server.passwordFile = servers->PasswordFile("wrong").string();
       },
       "Login denied"},
      {"a foreign certificate",
       [&](MailAccountServer& server) { server.caFile = servers->ForeignCaFile().string(); },
       "certificate"},
      {"the system's certificates, which do not know the server's",
       [&](MailAccountServer& server) { server.caFile.clear(); }, "certificate"},
      {"a server that never answers",
       [&](MailAccountServer& server) {
         server.incoming = "imaps://" + user + "@127.0.0.1:" + std::to_string(silent.Port());
         server.timeoutSeconds = 1;
       },
       "imeout"},
      {"a connection dropped in the middle of a message",
       [&](MailAccountServer& server) {
         // 60000 lies far above the size of the small message and far below the large one's 200000
         // bytes and more, so the drop falls within the large one.
         relay = std::make_unique<CuttingRelay>(servers->Port(MailService::Imaps), 60000);
         server.incoming = "imaps://" + user + "@127.0.0.1:" + std::to_string(relay->Port());
       },
       "failed"},
      {"a password file that others can read",
       [&](MailAccountServer& server) {
         // 0644 lets group and others read the file. It is the servers' shared password file, so
         // the change outlasts this fault until the file is asked for again below.
         std::filesystem::permissions(server.passwordFile, std::filesystem::perms(0644));
       },
       "can be read by others"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    user = servers->NewUser();
    MailAccountServer good = Serve(u"work", MailService::Imaps, user);
    good.sizeLimitKb = 1000;  // the large message comes whole, through the relay
    servers->Deliver(user, Mail("small " + user));
    servers->Deliver(user, Mail("large " + user, 200000));
    MailAccountServer bad = good;
    bad.passwordFile = servers->PasswordFile().string();
    fault.make(bad);
    Keep(u"work", bad);
    // All faults use the account \"work\" and one journal, so earlier rounds have left messages
    // and events behind; only the growth from here on counts.
    std::size_t before = Inbox(u"work").size();
    std::size_t failed = temp.Events("MailSyncFailed").size();

    auto notes = Run(u"work");
    EXPECT_FALSE(notes.empty());
    auto events = temp.Events("MailSyncFailed");
    ASSERT_EQ(events.size(), failed + 1) << Shown(notes);
    EXPECT_EQ(events.back().value("account", ""), "work");
    EXPECT_NE(events.back().value("reason", "").find(fault.reason), std::string::npos)
        << events.back().value("reason", "");
    // The dropped connection may let the small message through, never the large one.
    std::size_t kept = Inbox(u"work").size() - before;
    // relay is set only in the round of the dropped connection, which may keep one message; with
    // the other faults nothing may be stored.
    EXPECT_LE(kept, relay ? 1u : 0u);

    good.passwordFile = servers->PasswordFile().string();  // private again
    Keep(u"work", good);
    // The first run with good settings fetches what the fault held back, the second must find
    // nothing new. Neither may add a failure to the one journalled above.
    EXPECT_EQ(Shown(Run(u"work")), "");
    EXPECT_EQ(Shown(Run(u"work")), "");
    auto subjects = Subjects(u"work");
    ASSERT_EQ(subjects.size(), before + 2);
    EXPECT_EQ(subjects[before], ToUtf16("small " + user));
    EXPECT_EQ(subjects[before + 1], ToUtf16("large " + user));
    EXPECT_EQ(temp.Events("MailSyncFailed").size(), failed + 1);
    // Makes sure the relay really dropped the connection, so that the failure seen was the one
    // meant.
    if (relay) {
      EXPECT_TRUE(relay->Cut());
    }
    // The checks above take a set relay as the sign of the dropped connection, so it must be gone
    // before the next fault.
    relay.reset();
  }
}

TEST_F(ServerSendReceiveTest,
       AServerThatIsDownIsTriedAgainAndAMessageItCannotSendStaysInTheOutbox) {
  if (!servers->SmtpRuns()) GTEST_SKIP() << servers->SmtpWhyNot();
  std::string user = servers->NewUser();
  MailAccountServer server = Serve(u"work", MailService::Imap, user);
  server.outgoing = servers->Url(MailService::Submissions, "bob");
  server.address = "bob@corvane.test";
  Keep(u"work", server);
  servers->Deliver(user, Mail("while down"));
  device::StoredObject outbox = Folder(u"work", FolderRole::Outbox);
  ASSERT_TRUE(Stores().CreateMessage(
      outbox.id,
      {Property::Text(PR_SUBJECT_W, u"waits"), Property::Text(PR_DISPLAY_TO_W, u"ann@corvane.test"),
       Property::Number(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT)}));

  servers->StopDovecot();
  auto notes = Run(u"work");
  // Started again before any check: a failed ASSERT leaves the test at once, and the tests after
  // it would find the shared server down.
  servers->StartDovecot();
  auto failures = temp.Events("MailSyncFailed");
  ASSERT_EQ(failures.size(), 1u) << Shown(notes);
  EXPECT_NE(failures[0].value("reason", "").find("onnect"), std::string::npos)
      << failures[0].value("reason", "");
  // The failed run leaves the message where it was and journals no MailSent; the next run, with
  // the server back, both fetches and sends.
  EXPECT_EQ(Stores().Messages(outbox.id)->size(), 1u);
  EXPECT_TRUE(Inbox(u"work").empty());
  EXPECT_TRUE(temp.Events("MailSent").empty());

  EXPECT_EQ(Shown(Run(u"work")), "");
  EXPECT_TRUE(Stores().Messages(outbox.id)->empty());
  EXPECT_EQ(Subjects(u"work"), (std::vector<std::u16string>{u"while down"}));
  EXPECT_EQ(temp.Events("MailSent").size(), 1u);
}

TEST(ServerCertificate, AnExpiredCertificateIsRefused) {
  // Servers of its own, as the suite's have a certificate that must stay valid for the other
  // tests; hence a plain TEST with its own device.
  MailServers expired(true);
  TempDevice temp({u"work"});
  device::Device& device = device::BindThisDevice(temp.Path(), "corv_tests");
  MailAccountServer server;
  server.incoming = expired.Url(MailService::Imaps, "ann");
  server.passwordFile = expired.PasswordFile().string();
  server.caFile = expired.CaFile().string();
  auto settings = device::MailAccountSettings::Open(temp.Root().MessagingFile());
  ASSERT_TRUE(settings && settings->Write(u"work", server));
  // A message has to be waiting, or the absence of MailReceived at the end would prove nothing.
  expired.Deliver("ann", "From: a@corvane.test\r\nSubject: never seen\r\n\r\nHi.\r\n");
  auto run = device::MailSendReceive(device).Run(u"work");
  ASSERT_TRUE(run) << run.ErrorMessage();
  auto failures = temp.Events("MailSyncFailed");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].value("reason", "").find("expired"), std::string::npos)
      << failures[0].value("reason", "");
  EXPECT_TRUE(temp.Events("MailReceived").empty());
}

// The password lies in its file only: none of the device's files holds it.
TEST_F(ServerSendReceiveTest, ThePasswordIsKeptNowhereOnTheDevice) {
  std::string user = servers->NewUser();
  MailAccountServer server = Serve(u"work", MailService::Imaps, user);
  servers->Deliver(user, Mail("private"));
  EXPECT_EQ(Shown(Run(u"work")), "");
  // One accepted and one refused login come before the search, so both passwords have been used
  // and an error text that quoted one would be found too.
  server.passwordFile = servers->PasswordFile("wrong").string();
  Keep(u"work", server);
  Run(u"work");
  ASSERT_EQ(temp.Events("MailSyncFailed").size(), 1u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path())) {
    if (!entry.is_regular_file()) continue;
    // Read as raw bytes, so databases and text files are searched alike. As \"wrong\" is searched
    // for as well, no subject or account name in this test may contain that word.
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(kMailPassword), std::string::npos) << entry.path();
    EXPECT_EQ(content.find("wrong"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace corv::test
