// StoreWatcher::OnNotify over the device's real stores: which notifications lead to
// a send/receive or to the new-mail alert, the trace lines they leave, the rule of
// the "ActiveSync" store and the stop flag.
#include "service/StoreWatcher.h"

#include <gtest/gtest.h>

#include <optional>

#include "device/system/sqlite/Sqlite.h"
#include "settings/SettingsKey.h"
#include "support/ServiceFixture.h"
#include "text/Utf.h"

namespace corv {
namespace {

using device::FolderRole;
using device::Property;
using device::StoredObject;

// Notifications are handed to a StoreWatcher one by one, and each test checks what they add to
// three logs: trace lines, send/receive requests and notification records. The usual course is to
// choose the settings, create a message with given flags or status, call Mark, notify, and compare
// Since with the expected effects. The logs are never cleared within a test, so Mark has to come
// right before the notifications under test. A watcher carries pendingEntryId from one
// notification to the next, which is why the tests of the "ActiveSync" rule take a new watcher for
// each sequence.
constexpr ULONG kCreated = fnevObjectCreated;
constexpr ULONG kDeleted = fnevObjectDeleted;
constexpr ULONG kModified = fnevObjectModified;
constexpr ULONG kMoved = fnevObjectMoved;
constexpr ULONG kCopied = fnevObjectCopied;

// What one notification left behind: the trace lines, the send/receive requests and
// the records written since the mark.
struct Effects {
  std::vector<std::string> traces;
  std::vector<std::string> synced;
  std::size_t records = 0;
};

class StoreWatcherTest : public test::ServiceFixture {
 protected:
  // The starting point is a running service with the window bit alone, so that one alert shows as
  // exactly one record, without sound or vibration. AutoDownload is not written here; tests that
  // need it turn it on themselves.
  void SetUp() override {
    SetSetting(settings::kDisable, DWORD{0});
    SetSetting(settings::kShowNotification, settings::kAlertWindow);
  }

  void Mark() {
    tracesBefore = Traces().size();
    syncedBefore = Synced().size();
    recordsBefore = Records().size();
  }
  // The mark stays where it is, so repeated calls return running totals since the last Mark, not
  // the difference from the previous call. The "ActiveSync" sequences rely on this.
  Effects Since() {
    auto traces = Traces();
    auto synced = Synced();
    return {
        std::vector<std::string>(traces.begin() + static_cast<long>(tracesBefore), traces.end()),
        std::vector<std::string>(synced.begin() + static_cast<long>(syncedBefore), synced.end()),
        Records().size() - recordsBefore};
  }

  // An empty optional leaves the property off the message altogether, which differs from writing
  // 0: flags of 0 mean an unread message, while missing flags say nothing about reading.
  StoredObject Message(const StoredObject& folder, std::optional<std::int64_t> flags,
                       std::optional<std::int64_t> status = std::nullopt) {
    std::vector<Property> properties = {Property::Text(PR_SUBJECT_W, u"Hello")};
    if (flags) properties.push_back(Property::Number(PR_MESSAGE_FLAGS, *flags));
    if (status) properties.push_back(Property::Number(PR_MSG_STATUS, *status));
    return AddMessageWith(folder, properties);
  }

  StoredObject inbox = Folder(u"Work", FolderRole::Inbox);
  StoredObject outbox = Folder(u"Work", FolderRole::Outbox);
  StoredObject drafts = Folder(u"Work", FolderRole::Drafts);
  std::size_t tracesBefore = 0, syncedBefore = 0, recordsBefore = 0;
};

TEST_F(StoreWatcherTest, EventTypesAndObjectsOfTheInbox) {
  struct Case {
    ULONG event;
    ULONG objectType;
    bool inInbox;
    // The lines show how far a notification got. No line means it was dropped at once, for its
    // event type, object type or folder; the inbox line alone means it was seen but not handled;
    // the full set means it went through to the alert.
    std::vector<std::string> traces;
    std::size_t records;
  } cases[] = {
      {kCreated, MAPI_MESSAGE, true, test::AlertTraces(kCreated), 1},
      {kMoved, MAPI_MESSAGE, true, test::AlertTraces(kMoved), 1},
      // Without AutoDownload a change of a message is not handled.
      {kModified, MAPI_MESSAGE, true, {test::InboxLine(kModified)}, 0},
      {kDeleted, MAPI_MESSAGE, true, {test::InboxLine(kDeleted)}, 0},
      {kCopied, MAPI_MESSAGE, true, {test::InboxLine(kCopied)}, 0},
      {fnevNewMail, MAPI_MESSAGE, true, {}, 0},
      {kCreated, MAPI_FOLDER, true, {}, 0},
      {kCreated, MAPI_MESSAGE, false, {}, 0},
  };
  auto watcher = Watcher(u"Work");
  for (const Case& c : cases) {
    SCOPED_TRACE(test::InboxLine(c.event) + " object type " + std::to_string(c.objectType) +
                 (c.inInbox ? " in the inbox" : " in drafts"));
    StoredObject folder = c.inInbox ? inbox : drafts;
    // A message is announced only once, so every row gets a new one; with a shared message the
    // kMoved row would find the record of the kCreated row and add none.
    StoredObject message = Message(folder, 0);
    Mark();
    // The folder is passed as the parent, and the object type is passed apart from the message.
    // The MAPI_FOLDER row therefore differs from the first one in nothing but the type.
    Notify(*watcher, c.event, message, folder, c.objectType);
    Effects effects = Since();
    EXPECT_EQ(effects.traces, c.traces);
    EXPECT_EQ(effects.records, c.records);
    EXPECT_TRUE(effects.synced.empty());
  }
  auto records = Records();
  // One record each from the kCreated and the kMoved row.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].accountName, u"Work");
}

TEST_F(StoreWatcherTest, OnlyAnUnreadMessageRaisesTheAlert) {
  struct Case {
    std::optional<std::int64_t> flags;
    bool alert;
  } cases[] = {
      {0, true},
      {MSGFLAG_READ, false},
      {MSGFLAG_UNSENT | MSGFLAG_FROMME, true},
      {MSGFLAG_READ | MSGFLAG_FROMME, false},
      // Flags that are not a number say nothing of the read state.
      {std::nullopt, false},
  };
  auto watcher = Watcher(u"Work");
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + (c.flags ? std::to_string(*c.flags) : std::string("missing")));
    for (ULONG event : {kCreated, kMoved}) {
      // The second event needs a new message too, or the record left by the first would suppress
      // its alert.
      StoredObject message = Message(inbox, c.flags);
      Mark();
      Notify(*watcher, event, message, inbox);
      Effects effects = Since();
      std::vector<std::string> expected = test::AlertTraces(event);
      // The last of the alert's trace lines is written only when the alert is raised. A read
      // message, or one without flags, leaves all the lines before it, as its properties have to
      // be fetched before the read state is known.
      if (!c.alert) expected.pop_back();
      EXPECT_EQ(effects.traces, expected);
      EXPECT_EQ(effects.records, c.alert ? 1u : 0u);
    }
  }
}

TEST_F(StoreWatcherTest, AChangeWithADownloadStatusBitStartsASendReceive) {
  SetSetting(settings::kAutoDownload, DWORD{1});
  struct Case {
    // One of the four bits 0x1000, 0x200000, 0x400000 and 0x1000000 is enough. The row with
    // 0x01601000 has all four together (0x1000 + 0x600000 + 0x1000000) plus the header-only bit,
    // which neither starts a send/receive nor prevents one.
    std::optional<std::int64_t> status;
    bool sync;
  } cases[] = {
      {MSGSTATUS_REMOTE_DOWNLOAD, true},
      {0x00200000, true},
      {0x00400000, true},
      {0x01000000, true},
      {0x01601000 | MSGSTATUS_HEADERONLY, true},
      {MSGSTATUS_HEADERONLY, false},
      {MSGSTATUS_REMOTE_DELETE, false},
      {0, false},
      {std::nullopt, false},
  };
  auto watcher = Watcher(u"Work");
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + (c.status ? std::to_string(*c.status) : std::string("missing")));
    // Unread, so that an alert would show if a change raised one.
    StoredObject message = Message(inbox, 0, c.status);
    Mark();
    Notify(*watcher, kModified, message, inbox);
    Effects effects = Since();
    EXPECT_EQ(effects.synced,
              c.sync ? std::vector<std::string>{"Work"} : std::vector<std::string>{});
    EXPECT_EQ(effects.records, 0u);
    // The lines are the same in every row: the status is looked at only after the properties have
    // been read, and the send/receive request adds no trace line of its own.
    EXPECT_EQ(effects.traces, (std::vector<std::string>{
                                  test::InboxLine(kModified), "Handling this notification\r\n",
                                  "Existing message\r\n", "Got message properties\r\n"}));
  }
  // Without AutoDownload the same change is not even handled.
  SetSetting(settings::kAutoDownload, DWORD{0});
  // The status is one that did start a send/receive above, and the watcher is the one made while
  // AutoDownload was on. The new value must therefore take effect on a watcher that already
  // exists.
  StoredObject marked = Message(inbox, 0, MSGSTATUS_REMOTE_DOWNLOAD);
  Mark();
  Notify(*watcher, kModified, marked, inbox);
  EXPECT_TRUE(Since().synced.empty());
}

TEST_F(StoreWatcherTest, MailMovedIntoTheOutboxOfAnAutoSendAccountIsSentAtOnce) {
  // Neither alerts nor downloads are asked for: auto send does not depend on them.
  SetSetting(settings::kShowNotification, DWORD{0});
  SetSetting(settings::kAutoDownload, DWORD{0});
  struct Case {
    const char* what;
    bool autoSend;
    ULONG event;
    bool inOutbox;
    // Either the unsent or the from-me flag is enough, and the read flag plays no part: unsent and
    // read together are sent, while read alone is not.
    std::optional<std::int64_t> flags;
    bool sync;
  } cases[] = {
      {"unsent, moved in", true, kMoved, true, MSGFLAG_UNSENT | MSGFLAG_READ, true},
      {"from me, moved in", true, kMoved, true, MSGFLAG_FROMME, true},
      {"neither unsent nor from me", true, kMoved, true, MSGFLAG_READ, false},
      {"flags missing", true, kMoved, true, std::nullopt, false},
      {"account without auto send", false, kMoved, true, MSGFLAG_UNSENT, false},
      {"created in the outbox", true, kCreated, true, MSGFLAG_UNSENT, false},
      {"changed in the outbox", true, kModified, true, MSGFLAG_UNSENT, false},
      {"moved into drafts", true, kMoved, false, MSGFLAG_UNSENT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Auto send belongs to the watcher rather than to the registry settings, so each case makes
    // its own.
    auto watcher = Watcher(u"Work", c.autoSend);
    StoredObject folder = c.inOutbox ? outbox : drafts;
    StoredObject message = Message(folder, c.flags);
    Mark();
    Notify(*watcher, c.event, message, folder);
    Effects effects = Since();
    EXPECT_EQ(effects.synced,
              c.sync ? std::vector<std::string>{"Work"} : std::vector<std::string>{});
    // Notifications outside the inbox leave no trace lines, not even when they lead to a
    // send/receive. The request itself is the only sign of auto send.
    EXPECT_TRUE(effects.traces.empty());
  }
}

TEST_F(StoreWatcherTest, WithoutTheSettingsKeyOnlyAutoSendWorks) {
  RemoveSettingsKey();
  auto watcher = Watcher(u"Work", true);
  Notify(*watcher, kCreated, Message(inbox, 0), inbox);
  StoredObject outgoing = Message(outbox, MSGFLAG_UNSENT);
  Notify(*watcher, kMoved, outgoing, outbox);
  EXPECT_TRUE(Traces().empty());
  EXPECT_TRUE(Records().empty());
  // The one request comes from the message moved to the outbox. The watcher itself carries the
  // auto send choice, so it still works when no setting can be read.
  EXPECT_EQ(Synced(), std::vector<std::string>{"Work"});
}

TEST_F(StoreWatcherTest, WhileStoppedABatchChangesNothing) {
  SetSetting(settings::kAutoDownload, DWORD{1});
  SetSetting(settings::kShowNotification, DWORD{7});
  // Everything else is switched on, alerts, downloads and auto send, so that the stop flag alone
  // can account for the silence.
  SetSetting(settings::kDisable, DWORD{1});
  auto work = Watcher(u"Work", true);
  auto activeSync = Watcher(u"ActiveSync");
  StoredObject activeSyncInbox = Folder(u"ActiveSync", FolderRole::Inbox);
  StoredObject created = Message(activeSyncInbox, 0);

  // Without the stop flag these would raise an alert, start a send/receive for the download
  // status, start one for auto send, and keep the new "ActiveSync" message as pending.
  Notify(*work, kCreated, Message(inbox, 0), inbox);
  Notify(*work, kModified, Message(inbox, 0, MSGSTATUS_REMOTE_DOWNLOAD), inbox);
  Notify(*work, kMoved, Message(outbox, MSGFLAG_UNSENT), outbox);
  Notify(*activeSync, kCreated, created, activeSyncInbox);
  EXPECT_FALSE(activeSync->pendingEntryId.has_value());
  EXPECT_TRUE(Traces().empty());
  EXPECT_TRUE(Synced().empty());
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(temp.Events("PlaySound").empty());
  EXPECT_TRUE(temp.Events("VibrateStart").empty());

  // Started again, the change of that creation is not announced: it was never seen.
  SetSetting(settings::kDisable, DWORD{0});
  SetSetting(settings::kShowNotification, settings::kAlertWindow);
  Notify(*activeSync, kModified, created, activeSyncInbox);
  EXPECT_TRUE(Records().empty());
}

TEST_F(StoreWatcherTest, TheActiveSyncStoreAnnouncesTheFirstChangeOfItsNewestCreation) {
  StoredObject activeSyncInbox = Folder(u"ActiveSync", FolderRole::Inbox);
  struct Step {
    ULONG event;
    int message;  // 0: an unread message, 1: a read one
    // Counted from the start of the sequence, not per step: in the first sequence the second
    // change adds nothing, so the total stays at 1.
    std::size_t recordsAfter;
  };
  struct Sequence {
    const char* what;
    std::vector<Step> steps;
    bool pendingAtEnd;
  } sequences[] = {
      {"created, then changed twice",
       {{kCreated, 0, 0}, {kModified, 0, 1}, {kModified, 0, 1}},
       false},
      {"a change without a creation", {{kModified, 0, 0}}, false},
      {"a later creation replaces the earlier",
       {{kCreated, 0, 0}, {kCreated, 1, 0}, {kModified, 0, 0}, {kModified, 1, 1}},
       false},
      // The read flag is not looked at in this store.
      {"a read message", {{kCreated, 1, 0}, {kModified, 1, 1}}, false},
      {"moved or copied in", {{kMoved, 0, 0}, {kCopied, 0, 0}, {kModified, 0, 0}}, false},
      {"created and not yet changed", {{kCreated, 0, 0}, {kDeleted, 0, 0}}, true},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    // A pending id must not leak into the next sequence; the last one, for instance, ends with its
    // id still kept.
    auto watcher = Watcher(u"ActiveSync");
    // The messages are new for each sequence as well, because one already recorded would not be
    // announced again. Their positions match the numbers used in the steps.
    StoredObject messages[] = {Message(activeSyncInbox, 0), Message(activeSyncInbox, MSGFLAG_READ)};
    Mark();
    for (const Step& step : sequence.steps) {
      // In the sequence with two creations, message 1 takes the place of message 0 as the pending
      // one. The change of message 0 then matches nothing and leaves the pending id alone, and the
      // change of message 1 matches, writes the record and clears the id.
      Notify(*watcher, step.event, messages[step.message], activeSyncInbox);
      EXPECT_EQ(Since().records, step.recordsAfter) << test::InboxLine(step.event);
    }
    EXPECT_EQ(watcher->pendingEntryId.has_value(), sequence.pendingAtEnd);
  }
  for (const auto& record : Records()) EXPECT_EQ(record.accountName, u"ActiveSync");
}

TEST_F(StoreWatcherTest, TheActiveSyncRuleNeedsTheAlertBitsAndTheExactName) {
  StoredObject activeSyncInbox = Folder(u"ActiveSync", FolderRole::Inbox);
  // With only AutoDownload set the creation is traced but not kept for later.
  SetSetting(settings::kShowNotification, DWORD{0});
  SetSetting(settings::kAutoDownload, DWORD{1});
  auto watcher = Watcher(u"ActiveSync");
  StoredObject message = Message(activeSyncInbox, 0);
  Notify(*watcher, kCreated, message, activeSyncInbox);
  EXPECT_FALSE(watcher->pendingEntryId.has_value());
  // AutoDownload is reason enough to begin handling the notification, hence the second line, but
  // the creation goes no further without an alert bit.
  EXPECT_EQ(Traces(), (std::vector<std::string>{test::InboxLine(kCreated),
                                                "Handling this notification\r\n"}));

  // A store named so in another letter case is handled like an e-mail store: its
  // creation raises the alert at once.
  SetSetting(settings::kShowNotification, settings::kAlertWindow);
  struct Case {
    const char16_t* name;
    std::size_t records;
  } cases[] = {{u"ActiveSync", 0}, {u"activesync", 1}, {u"ACTIVESYNC", 1}, {u"Activesync", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    auto named = Watcher(u"ActiveSync");
    // Only the watcher's name changes; the store and the inbox behind it are still those of
    // "ActiveSync". The rule therefore goes by an exact comparison of accountName.
    named->accountName = c.name;
    Mark();
    Notify(*named, kCreated, Message(activeSyncInbox, 0), activeSyncInbox);
    EXPECT_EQ(Since().records, c.records);
  }
}

TEST_F(StoreWatcherTest, AFailingNotificationEndsOnlyItsOwnHandling) {
  auto watcher = Watcher(u"Work");
  StoredObject gone = Message(inbox, 0);
  // The entry id stays well-formed but leads to no message any more, so handling fails when the
  // message is opened.
  ASSERT_TRUE(Stores().DeleteMessage(gone.id));
  StoredObject arrived = Message(inbox, 0);
  // NOTIFICATION holds plain pointers, so these copies must stay alive until OnNotify has
  // returned.
  device::EntryId goneId = gone.entryId, arrivedId = arrived.entryId, inboxId = inbox.entryId;
  NOTIFICATION batch[2];
  for (auto [notification, id] :
       {std::pair{&batch[0], &goneId}, std::pair{&batch[1], &arrivedId}}) {
    notification->ulEventType = kCreated;
    notification->info.obj.ulObjType = MAPI_MESSAGE;
    notification->info.obj.cbEntryID = static_cast<ULONG>(id->size());
    notification->info.obj.lpEntryID = reinterpret_cast<LPENTRYID>(id->data());
    notification->info.obj.cbParentID = static_cast<ULONG>(inboxId.size());
    notification->info.obj.lpParentID = reinterpret_cast<LPENTRYID>(inboxId.data());
  }
  EXPECT_EQ(watcher->OnNotify(2, batch), static_cast<ULONG>(S_OK));
  // The deleted message gets as far as these two lines. The complete lines of the second message
  // follow, which shows that the batch went on after the failure.
  std::vector<std::string> expected = {test::InboxLine(kCreated), "Handling this notification\r\n"};
  auto alert = test::AlertTraces(kCreated);
  expected.insert(expected.end(), alert.begin(), alert.end());
  EXPECT_EQ(Traces(), expected);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].entryId, arrived.entryId);
  // An empty batch succeeds too, and its null array is not read.
  EXPECT_EQ(watcher->OnNotify(0, nullptr), static_cast<ULONG>(S_OK));
}

TEST_F(StoreWatcherTest, AStoreThatDisappearsWhileWatchedIsPassedOver) {
  auto work = Watcher(u"Work", true);
  auto home = Watcher(u"Home");
  // Both messages have to exist before the store is deleted, since their entry ids are what the
  // late notifications carry. Each would otherwise have an effect: a record for the first, a
  // send/receive for the second.
  StoredObject workMessage = Message(inbox, 0);
  StoredObject workOutgoing = Message(outbox, MSGFLAG_UNSENT);
  // The store goes with everything in it while the service still holds it open.
  {
    auto database = device::SqliteDatabase::Open(temp.Root().MessagingFile(), false);
    ASSERT_TRUE(database) << database.ErrorMessage();
    std::string store = std::to_string(Store(u"Work").object.id);
    // The properties go first because the subquery finds them through the objects; once those rows
    // were deleted it would match nothing and the properties would stay behind.
    ASSERT_TRUE(database->Exec(
        "DELETE FROM properties WHERE object_id IN (SELECT id FROM objects WHERE store_id = " +
        store + "); DELETE FROM objects WHERE store_id = " + store + ";"));
  }
  Notify(*work, kCreated, workMessage, inbox);
  Notify(*work, kMoved, workOutgoing, outbox);
  // Not even the inbox line appears, unlike with a single deleted message.
  EXPECT_TRUE(Traces().empty());
  EXPECT_TRUE(Synced().empty());
  EXPECT_TRUE(Records().empty());

  // The loss of one store must not disturb the watcher of another in the same service.
  StoredObject homeInbox = Folder(u"Home", FolderRole::Inbox);
  Notify(*home, kCreated, Message(homeInbox, 0), homeInbox);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].accountName, u"Home");
}

}  // namespace
}  // namespace corv
