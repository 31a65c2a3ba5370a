// The new-mail alert, as the watcher raises it for an unread message, with the n-th
// allocation of the worker's thread failing, for every n until an alert needs no
// refusal: nothing is thrown past the watcher, nothing leaks (the sanitizer build
// checks that), the notification store's lock is free again, the message is
// recorded once or not at all, and the records stored before stay whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "OutOfMemoryChecks.h"
#include "ThresholdAllocator.h"
#include "base/FileTimeTicks.h"
#include "base/SystemNames.h"
#include "settings/SettingsKey.h"
#include "support/ServiceFixture.h"

namespace corv::test {
namespace {

using device::FolderRole;
using device::StoredObject;

// A record as stored, with the record's identifier to remove it by.
struct StoredRecord {
  CEOID id = 0;
  NotificationRecord record;
};

class NewMailAlertOutOfMemory : public ServiceFixture {
 protected:
  void SetUp() override {
    InstallViewer();
    SetSetting(settings::kShowNotification, settings::kAlertWindow | settings::kAlertSound);
  }

  std::vector<StoredRecord> StoredRecords() {
    std::vector<StoredRecord> records;
    NotificationStore store(device->GetPlatform());
    if (!store.MountVolume() || !store.OpenDatabase(nullptr)) return records;
    NotificationStoreLock lock(store);
    for (CEOID id = store.SeekFirst(); id != 0; id = store.SeekNext()) {
      StoredRecord read{id, {}};
      EXPECT_TRUE(store.ReadCurrent()) << "record " << id << " cannot be read";
      const CEPROPVAL* time = store.Property(kArrivalTimeTag);
      const CEPROPVAL* name = store.Property(kAccountNameTag);
      const CEPROPVAL* entry = store.Property(kEntryIdTag);
      EXPECT_TRUE(time && name && entry) << "record " << id << " is torn";
      if (time) read.record.arrivalTime = time->val.filetime;
      if (name) read.record.accountName = name->val.lpwstr;
      if (entry)
        read.record.entryId.assign(entry->val.blob.lpb,
                                   entry->val.blob.lpb + entry->val.blob.dwCount);
      records.push_back(std::move(read));
    }
    return records;
  }

  void Remove(CEOID id) {
    NotificationStore store(device->GetPlatform());
    ASSERT_TRUE(store.MountVolume() && store.OpenDatabase(nullptr));
    NotificationStoreLock lock(store);
    EXPECT_TRUE(store.DeleteRecord(id));
  }

  // Announces a new message of the store for each threshold, by the notifications
  // that announce one there, and checks what each alert left; gives the runs refused.
  long EveryAlertAtEveryThreshold(const std::u16string& account, std::vector<ULONG> events) {
    StoredObject inbox = Folder(account, FolderRole::Inbox);
    // Records of earlier mail, which every duplicate scan reads.
    auto earlier = Watcher(account);
    for (int i = 0; i < 3; ++i) {
      StoredObject message = AddMessage(inbox, u"Earlier");
      for (ULONG event : events) Notify(*earlier, event, message, inbox);
    }
    const std::vector<StoredRecord> before = StoredRecords();
    EXPECT_EQ(before.size(), 3u);
    std::size_t viewers = 0;
    JournalTail journal(temp);
    long refused = RunAtEveryThreshold([&](long allowed) {
      SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
      StoredObject message = AddMessage(inbox, u"Hello");
      auto watcher = Watcher(account);
      // Made before the run, so that the test's own copies are not what fails.
      std::vector<NOTIFICATION> batches(events.size());
      for (std::size_t i = 0; i < events.size(); ++i) {
        batches[i].ulEventType = events[i];
        OBJECT_NOTIFICATION& object = batches[i].info.obj;
        object.ulObjType = MAPI_MESSAGE;
        object.cbEntryID = static_cast<ULONG>(message.entryId.size());
        object.lpEntryID = reinterpret_cast<LPENTRYID>(message.entryId.data());
        object.cbParentID = static_cast<ULONG>(inbox.entryId.size());
        object.lpParentID = reinterpret_cast<LPENTRYID>(inbox.entryId.data());
      }
      ULONG notified = S_OK;
      ArmedRun run = RunArmed(allowed, [&] {
        for (NOTIFICATION& batch : batches) notified |= watcher->OnNotify(1, &batch);
      });
      EXPECT_EQ(notified, static_cast<ULONG>(S_OK));
      watcher.reset();
      EXPECT_TRUE(MutexIsFree(device->Kernel(), names::kNotificationStoreMutex));
      std::vector<JournalEntry> journaled = journal.NewEntries();
      EXPECT_EQ(CountEvents(journaled, kUnreadableLine), 0u);
      viewers += CountEvents(journaled, "ProcessStart");

      std::vector<StoredRecord> after = StoredRecords();
      std::size_t kept = 0;
      for (const StoredRecord& stored : after) {
        if (stored.record.entryId == message.entryId) {
          EXPECT_EQ(stored.record.accountName, account);
          EXPECT_NE(TicksOf(stored.record.arrivalTime), 0);
          Remove(stored.id);
          continue;
        }
        bool earlierRecord =
            std::any_of(before.begin(), before.end(), [&](const StoredRecord& old) {
              return old.id == stored.id && old.record.entryId == stored.record.entryId &&
                     old.record.accountName == stored.record.accountName;
            });
        EXPECT_TRUE(earlierRecord) << "a record of no alert: " << stored.id;
        kept += earlierRecord;
      }
      EXPECT_LE(after.size(), before.size() + 1) << "the message was recorded twice";
      EXPECT_EQ(kept, before.size()) << "an earlier record was lost";
      return run;
    });
    EXPECT_GT(viewers, 0u) << "no alert got as far as the viewer";
    return refused;
  }
};

TEST_F(NewMailAlertOutOfMemory, AMessageCreatedInAnInbox) {
  EXPECT_GT(EveryAlertAtEveryThreshold(u"Work", {fnevObjectCreated}), 0);
}

TEST_F(NewMailAlertOutOfMemory, TheActiveSyncStoresFirstChangeOfItsNewestCreation) {
  EXPECT_GT(EveryAlertAtEveryThreshold(u"ActiveSync", {fnevObjectCreated, fnevObjectModified}), 0);
}

}  // namespace
}  // namespace corv::test
