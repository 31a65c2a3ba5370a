// Store notifications: every change reaches the advise sinks of the store as one
// batch, on the thread that advised, while it pumps its queue, in commit order;
// masks and folder filters choose what a sink sees, Unadvise ends it; and a change
// made in one process reaches a sink in another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "support/Corvdevice.h"
#include "support/KernelHarness.h"
#include "support/MessagingFixture.h"

namespace corv::test {
namespace {

using device::FolderRole;

constexpr ULONG kEveryEvent = 0x7C;

class StoreNotifications : public MessagingFixture {
 protected:
  ULONG Advise(IMsgStore* store, ULONG mask, RecordingSink& sink,
               const device::EntryId& only = {}) {
    device::EntryId filter = only;
    ULONG connection = 0;
    EXPECT_EQ(store->Advise(static_cast<ULONG>(filter.size()),
                            filter.empty() ? nullptr : reinterpret_cast<LPENTRYID>(filter.data()),
                            mask, &sink, &connection),
              S_OK);
    EXPECT_NE(connection, 0u);
    return connection;
  }
  bool WaitFor(RecordingSink& sink, std::size_t count) {
    return PumpUntil([&] { return sink.seen.size() >= count; });
  }
};

TEST_F(StoreNotifications, EachChangeIsOneBatchOnTheAdvisingThreadInCommitOrder) {
  RecordingSink sink;  // declared first: the store's subscriptions hold it until the store goes
  ComPtr<IMsgStore> store = OpenStore(u"work");
  Advise(store.Get(), kEveryEvent, sink);
  device::StoredObject drafts = Folder(u"work", FolderRole::Drafts);
  device::StoredObject outbox = Folder(u"work", FolderRole::Outbox);
  device::StoredObject message = AddMessage(drafts, u"Draft", MSGFLAG_UNSENT);
  ASSERT_TRUE(Stores().ModifyMessage(message.id, {device::Property::Text(PR_SUBJECT_W, u"Final")}));
  ASSERT_TRUE(Stores().MoveMessage(message.id, outbox.id));
  auto copy = Stores().CopyMessage(message.id, drafts.id);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(Stores().DeleteMessage(copy->id));
  // A change of another store is not this sink's.
  AddMessage(Folder(u"SMS", FolderRole::Inbox), u"elsewhere");

  ASSERT_TRUE(WaitFor(sink, 5)) << sink.seen.size() << " notifications";
  // Nothing more comes: the other store's change is not this sink's.
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(sink.seen.size(), 5u);
  struct Expected {
    ULONG event;
    device::EntryId entry;
    device::EntryId parent;
    device::EntryId oldParent;
  } expected[] = {
      {fnevObjectCreated, message.entryId, drafts.entryId, {}},
      {fnevObjectModified, message.entryId, drafts.entryId, {}},
      {fnevObjectMoved, message.entryId, outbox.entryId, drafts.entryId},
      {fnevObjectCopied, copy->entryId, drafts.entryId, outbox.entryId},
      {fnevObjectDeleted, copy->entryId, drafts.entryId, {}},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("notification " + std::to_string(i));
    const SeenNotification& seen = sink.seen[i];
    EXPECT_EQ(seen.batchSize, 1u);
    EXPECT_EQ(seen.event, expected[i].event);
    EXPECT_EQ(seen.objectType, MAPI_MESSAGE);
    EXPECT_EQ(seen.entryId, expected[i].entry);
    EXPECT_EQ(seen.parentId, expected[i].parent);
    EXPECT_EQ(seen.oldParentId, expected[i].oldParent);
    EXPECT_EQ(seen.threadId, static_cast<DWORD>(::gettid()));
  }
}

TEST_F(StoreNotifications, MasksFiltersAndUnadviseChooseWhatASinkSees) {
  RecordingSink deletions, inboxOnly, everything, ended;
  ComPtr<IMsgStore> store = OpenStore(u"work");
  device::StoredObject inbox = Folder(u"work", FolderRole::Inbox);
  device::StoredObject drafts = Folder(u"work", FolderRole::Drafts);
  Advise(store.Get(), fnevObjectDeleted, deletions);
  Advise(store.Get(), kEveryEvent, inboxOnly, inbox.entryId);
  Advise(store.Get(), kEveryEvent, everything);
  ULONG endedConnection = Advise(store.Get(), kEveryEvent, ended);
  EXPECT_GT(ended.references, 1u) << "an advised sink is held";
  ASSERT_EQ(store->Unadvise(endedConnection), S_OK);
  EXPECT_EQ(ended.references, 1u);
  EXPECT_EQ(store->Unadvise(endedConnection), MAPI_E_NOT_FOUND);

  device::StoredObject inInbox = AddMessage(inbox, u"to the inbox");
  device::StoredObject inDrafts = AddMessage(drafts, u"a draft");
  ASSERT_TRUE(Stores().DeleteMessage(inDrafts.id));
  ASSERT_TRUE(WaitFor(everything, 3));
  // Batches of one change are posted together, so the others have theirs by now.
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  ASSERT_EQ(deletions.seen.size(), 1u);
  EXPECT_EQ(deletions.seen[0].entryId, inDrafts.entryId);
  ASSERT_EQ(inboxOnly.seen.size(), 1u);
  EXPECT_EQ(inboxOnly.seen[0].entryId, inInbox.entryId);
  EXPECT_TRUE(ended.seen.empty());
}

TEST_F(StoreNotifications, ASinkSeesOnlyChangesAfterItsAdviseAndNothingAfterItsStoreIsReleased) {
  device::StoredObject inbox = Folder(u"work", FolderRole::Inbox);
  AddMessage(inbox, u"before");
  RecordingSink sink;
  {
    ComPtr<IMsgStore> store = OpenStore(u"work");
    Advise(store.Get(), kEveryEvent, sink);
    device::StoredObject after = AddMessage(inbox, u"after");
    ASSERT_TRUE(WaitFor(sink, 1));
    EXPECT_EQ(sink.seen[0].entryId, after.entryId);
  }
  EXPECT_EQ(sink.references, 1u) << "the store's subscriptions end with it";
  AddMessage(inbox, u"unseen");
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(sink.seen.size(), 1u);
}

// Changes made in this process reach a sink in another one, and changes made by
// another process (the command line composing a message) reach a sink here.
TEST_F(StoreNotifications, BatchesCrossProcesses) {
  std::unique_ptr<ProbeProcess> watcher = StartAdviseWatcher(u"work 2");
  ASSERT_TRUE(watcher);
  device::StoredObject inbox = Folder(u"work", FolderRole::Inbox);
  device::StoredObject message = AddMessage(inbox, u"news");
  ASSERT_TRUE(Stores().ModifyMessage(message.id, {device::Property::Number(PR_MESSAGE_FLAGS, 1)}));
  EXPECT_EQ(watcher->WaitForExit(), 0u);
  std::string id = device::HexText(message.entryId);
  std::string parent = device::HexText(inbox.entryId);
  EXPECT_TRUE(WaitForDebugText(temp, "notified 0x04 5 " + id + " " + parent + " -"));
  EXPECT_TRUE(WaitForDebugText(temp, "notified 0x10 5 " + id + " " + parent + " -"));

  RecordingSink sink;  // declared first: the store's subscriptions hold it until the store goes
  ComPtr<IMsgStore> store = OpenStore(u"work");
  Advise(store.Get(), kEveryEvent, sink);
  ProgramRun sent =
      Corvdevice(temp, {"mail", "send", "work", "--to", "bo@example.com", "--subject", "Minutes"});
  ASSERT_EQ(sent.exitCode, 0) << sent.err;
  ASSERT_TRUE(WaitFor(sink, 2));
  device::StoredObject drafts = Folder(u"work", FolderRole::Drafts);
  device::StoredObject outbox = Folder(u"work", FolderRole::Outbox);
  EXPECT_EQ(sink.seen[0].event, fnevObjectCreated);
  EXPECT_EQ(sink.seen[0].parentId, drafts.entryId);
  // Moved to the outbox, as the service's auto send looks for it.
  EXPECT_EQ(sink.seen[1].event, fnevObjectMoved);
  EXPECT_EQ(sink.seen[1].objectType, MAPI_MESSAGE);
  EXPECT_EQ(sink.seen[1].entryId, sink.seen[0].entryId);
  EXPECT_EQ(sink.seen[1].parentId, outbox.entryId);
  EXPECT_EQ(sink.seen[1].oldParentId, drafts.entryId);
}

}  // namespace
}  // namespace corv::test
