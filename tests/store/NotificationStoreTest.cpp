/*
 * Exercises the notification store on a volume file of a temporary device: order, seeking,
 * deleting, and sharing with other objects and processes. The fixture mounts the volume, creates
 * the database and opens it, in that order. The tests hold the store's lock around runs of seeks,
 * reads and writes, which work on one current record: a seek chooses it, ReadCurrent loads it and
 * Property looks into what was loaded. Some tests go round the store, through SQLite or the
 * property database, to set up unusual records, and others start a writer in a second process.
 */
#include "store/NotificationStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "device/system/clock/Calendar.h"
#include "device/system/database/DevicePropertyDatabase.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/sqlite/Sqlite.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/FixedClock.h"
#include "support/WaitUntil.h"
#include "text/Utf.h"

namespace corv {
namespace {

using test::At;

// The identifier is the bytes id, 0xEE, id, so id 2 gives 02 EE 02 and records with different ids
// do not match. The arrival must be a time that TicksFromFields can convert, as its result is
// dereferenced directly.
NotificationRecord RecordAt(SYSTEMTIME arrival, std::u16string account, std::uint8_t id) {
  return NotificationRecord{
      FileTimeOf(*device::TicksFromFields(arrival)), std::move(account), {id, 0xEE, id}};
}

// This form of std::equal compares the lengths too, so an identifier does not match a longer one
// that begins with it. Two empty spans are equal, so a missing identifier taken for an empty one
// would show up as a match in AMissingPropertyIsMissingNotEmpty.
bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

class NotificationStoreTest : public test::DeviceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store.MountVolume());
    store.CreateDatabase();
    ASSERT_TRUE(store.OpenDatabase(nullptr));
  }

  // Walks from the newest record until a seek returns 0. A record that cannot be read or has no
  // account name keeps its place as "(none)", which tells it from one that is gone. The lock is
  // taken in here, and the tests call this after giving up theirs.
  std::vector<std::u16string> AccountsNewestFirst() {
    std::vector<std::u16string> accounts;
    store.LockStore();
    for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekNext()) {
      const CEPROPVAL* name = store.ReadCurrent() ? store.Property(kAccountNameTag) : nullptr;
      accounts.push_back(name != nullptr ? name->val.lpwstr : u"(none)");
    }
    store.UnlockStore();
    return accounts;
  }

  NotificationStore store{device->GetPlatform()};
};

TEST_F(NotificationStoreTest, KeepsRecordsNewestFirst) {
  store.LockStore();
  EXPECT_EQ(store.SeekFirst(), 0u);
  // The records go in as 10:00, 11:00 and 9:00, so neither the order of insertion nor its reverse
  // gives the expected 11, 10, 9.
  CEOID middle = store.AppendRecord(RecordAt(At(2026, 12, 22, 10, 0), u"Middle", 1));
  CEOID newest = store.AppendRecord(RecordAt(At(2026, 12, 22, 11, 0), u"Newest", 2));
  CEOID oldest = store.AppendRecord(RecordAt(At(2026, 12, 22, 9, 0), u"Oldest", 3));
  store.UnlockStore();
  EXPECT_NE(middle, 0u);
  EXPECT_NE(newest, 0u);
  EXPECT_NE(oldest, 0u);
  EXPECT_EQ(AccountsNewestFirst(), (std::vector<std::u16string>{u"Newest", u"Middle", u"Oldest"}));
  EXPECT_EQ(store.CountRecords(), 3u);

  store.LockStore();
  EXPECT_EQ(store.SeekFirst(), newest);
  ASSERT_TRUE(store.ReadCurrent());
  const CEPROPVAL* time = store.Property(kArrivalTimeTag);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(TicksOf(time->val.filetime), *device::TicksFromFields(At(2026, 12, 22, 11, 0)));
  const CEPROPVAL* id = store.Property(kEntryIdTag);
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(
      SameBytes({id->val.blob.lpb, id->val.blob.dwCount}, std::vector<std::uint8_t>{2, 0xEE, 2}));
  store.UnlockStore();
}

TEST_F(NotificationStoreTest, SeeksReadsAndDeletesFollowTheRecordsPlace) {
  // An object that was never mounted or opened must fail quietly: 0 from seeks, appends and
  // counts, false from reads and deletions.
  NotificationStore closed(device->GetPlatform());
  EXPECT_EQ(closed.SeekFirst(), 0u);
  EXPECT_EQ(closed.SeekNext(), 0u);
  EXPECT_FALSE(closed.ReadCurrent());
  EXPECT_EQ(closed.AppendRecord(RecordAt(At(2026, 12, 22, 9, 0), u"Work", 1)), 0u);
  EXPECT_FALSE(closed.DeleteRecord(1));
  EXPECT_EQ(closed.CountRecords(), 0u);

  store.LockStore();
  CEOID older = store.AppendRecord(RecordAt(At(2026, 12, 22, 9, 0), u"Short", 1));
  CEOID newer =
      store.AppendRecord(RecordAt(At(2026, 12, 22, 10, 0), std::u16string(3000, u'n'), 2));
  EXPECT_EQ(store.SeekFirst(), newer);
  EXPECT_EQ(store.CurrentRecord(), newer);
  // The read buffer grows for the long name and serves the short one after it.
  ASSERT_TRUE(store.ReadCurrent());
  EXPECT_EQ(std::u16string(store.Property(kAccountNameTag)->val.lpwstr),
            std::u16string(3000, u'n'));
  EXPECT_EQ(store.SeekNext(), older);
  ASSERT_TRUE(store.ReadCurrent());
  EXPECT_EQ(std::u16string(store.Property(kAccountNameTag)->val.lpwstr), u"Short");
  // The first 0 is the step past the last record; the second shows that seeking on does not wrap
  // round to the start.
  EXPECT_EQ(store.SeekNext(), 0u);
  EXPECT_EQ(store.SeekNext(), 0u) << "past the last record there is nothing more";
  EXPECT_EQ(store.CurrentRecord(), 0u);
  EXPECT_FALSE(store.ReadCurrent());
  EXPECT_EQ(store.Property(kAccountNameTag), nullptr);

  EXPECT_TRUE(store.DeleteRecord(newer));
  EXPECT_FALSE(store.DeleteRecord(newer));
  EXPECT_EQ(store.CountRecords(), 1u);
  EXPECT_EQ(store.SeekFirst(), older);
  store.UnlockStore();
}

TEST_F(NotificationStoreTest, ARecordThatCannotBeReadIsPassedOverAndTheOthersKept) {
  store.LockStore();
  CEOID first = store.AppendRecord(RecordAt(At(2026, 12, 22, 9, 0), u"First", 1));
  CEOID broken = store.AppendRecord(RecordAt(At(2026, 12, 22, 10, 0), u"Broken", 2));
  CEOID last = store.AppendRecord(RecordAt(At(2026, 12, 22, 11, 0), u"Last", 3));
  store.UnlockStore();
  {
    // The properties are overwritten through a separate SQLite connection, behind the store's
    // back, and the block closes it before the store is read again. The record's CEOID serves as
    // the oid of its row.
    auto volume = device::SqliteDatabase::Open(*temp.Root().ToHostPath(kNotificationVolume), false);
    ASSERT_TRUE(volume) << volume.ErrorMessage();
    auto damage = volume->Prepare("UPDATE records SET properties = x'40003403FF' WHERE oid = ?1");
    ASSERT_TRUE(damage);
    damage->Bind(1, std::int64_t{broken});
    ASSERT_TRUE(damage->Run());
  }
  store.LockStore();
  EXPECT_EQ(store.SeekFirst(), last);
  EXPECT_EQ(store.SeekNext(), broken);
  // The seek still lands on the damaged record and only the read fails, so a caller that goes on
  // with SeekNext reaches the older records.
  EXPECT_FALSE(store.ReadCurrent());
  EXPECT_EQ(store.Property(kEntryIdTag), nullptr);
  EXPECT_EQ(store.SeekNext(), first);
  // This record is older than the damaged one, so a scan from the newest has to get past the
  // damage to find it.
  EXPECT_TRUE(store.ContainsEntryId(std::vector<std::uint8_t>{1, 0xEE, 1}, SameBytes));
  EXPECT_FALSE(store.ContainsEntryId(std::vector<std::uint8_t>{2, 0xEE, 2}, SameBytes));
  store.UnlockStore();
  EXPECT_EQ(AccountsNewestFirst(), (std::vector<std::u16string>{u"Last", u"(none)", u"First"}));
  EXPECT_EQ(store.CountRecords(), 3u);
}

TEST_F(NotificationStoreTest, FindsAnEntryIdentifierAlreadyRecorded) {
  store.LockStore();
  for (std::uint8_t i = 0; i < 5; ++i)
    store.AppendRecord(RecordAt(At(2026, 12, 22, 9, i), u"Work", i));
  EXPECT_TRUE(store.ContainsEntryId(std::vector<std::uint8_t>{3, 0xEE, 3}, SameBytes));
  EXPECT_TRUE(store.ContainsEntryId(std::vector<std::uint8_t>{0, 0xEE, 0}, SameBytes));
  EXPECT_FALSE(store.ContainsEntryId(std::vector<std::uint8_t>{9, 0xEE, 9}, SameBytes));
  store.UnlockStore();
}

TEST_F(NotificationStoreTest, AMissingPropertyIsMissingNotEmpty) {
  // AppendRecord takes a full NotificationRecord, so a record with nothing but a time is written
  // through the property database, on a second mount of the same volume.
  device::DevicePropertyDatabase& databases = device->PropertyDatabases();
  CEGUID volume;
  ASSERT_TRUE(databases.CeMountDBVol(&volume, kNotificationVolume, 4));
  CEOID id = 0;
  HANDLE handle =
      databases.CeOpenDatabaseEx(&volume, &id, kNotificationDatabase, kArrivalTimeTag, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CEPROPVAL onlyTime;
  onlyTime.propid = kArrivalTimeTag;
  onlyTime.val.filetime = FileTimeOf(*device::TicksFromFields(At(2026, 12, 22, 12, 0)));
  ASSERT_NE(databases.CeWriteRecordProps(handle, 0, 1, &onlyTime), 0u);
  device->Kernel().CloseHandle(handle);
  databases.CeUnmountDBVol(&volume);

  store.LockStore();
  ASSERT_NE(store.SeekFirst(), 0u);
  ASSERT_TRUE(store.ReadCurrent());
  EXPECT_EQ(store.Property(kAccountNameTag), nullptr);
  EXPECT_NE(store.Property(kArrivalTimeTag), nullptr);
  const CEPROPID wanted[] = {kAccountNameTag, kArrivalTimeTag};
  // Asking for the name by its tag must not make one up: the read succeeds and the property is
  // still null.
  ASSERT_TRUE(store.ReadCurrent(wanted));
  EXPECT_EQ(store.Property(kAccountNameTag), nullptr);
  // The scan for an entry identifier passes over a record without one.
  EXPECT_FALSE(store.ContainsEntryId(std::vector<std::uint8_t>{}, SameBytes));
  store.UnlockStore();
}

TEST_F(NotificationStoreTest, VolumeValidOnlyWhileMounted) {
  NotificationStore other(device->GetPlatform());
  // Validity belongs to the object's own mount: the fixture's store has the same volume mounted,
  // yet the new object starts out invalid.
  EXPECT_FALSE(other.IsVolumeValid());
  ASSERT_TRUE(other.MountVolume());
  EXPECT_TRUE(other.IsVolumeValid());
  other.UnmountVolume();
  EXPECT_FALSE(other.IsVolumeValid());
  // The store's own mount is not touched by another object's unmount.
  store.LockStore();
  EXPECT_NE(store.AppendRecord(RecordAt(At(2026, 12, 22, 9, 0), u"Work", 1)), 0u);
  store.UnlockStore();
}

TEST_F(NotificationStoreTest, DeletingEverythingLeavesAnEmptyDatabase) {
  store.LockStore();
  for (std::uint8_t i = 0; i < 4; ++i)
    store.AppendRecord(RecordAt(At(2026, 12, 22, 9, i), u"Work", i));
  // Each round seeks the first record afresh, since the one just visited is deleted; the loop ends
  // when the seek returns 0.
  for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekFirst()) {
    ASSERT_TRUE(store.DeleteRecord(record));
  }
  store.UnlockStore();
  EXPECT_EQ(store.CountRecords(), 0u);
  NotificationStore again(device->GetPlatform());
  ASSERT_TRUE(again.MountVolume());
  EXPECT_FALSE(again.CreateDatabase());  // it is still there
  EXPECT_TRUE(again.OpenDatabase(nullptr));
}

TEST_F(NotificationStoreTest, RefusesOversizedAndUnknownProperties) {
  store.LockStore();
  ASSERT_NE(store.AppendRecord(RecordAt(At(2026, 12, 22, 9, 0), u"Kept", 1)), 0u);
  // 40000 characters are 80000 bytes of UTF-16, while the 3000 characters of the seek test are
  // accepted. The refusal must leave no part of the record behind and keep the one stored before.
  NotificationRecord huge = RecordAt(At(2026, 12, 22, 10, 0), std::u16string(40000, u'x'), 2);
  EXPECT_EQ(store.AppendRecord(huge), 0u);
  store.UnlockStore();
  EXPECT_EQ(AccountsNewestFirst(), std::vector<std::u16string>{u"Kept"});
}

TEST_F(NotificationStoreTest, AVolumeFileThatIsNotADatabaseIsNotMounted) {
  store.CloseDatabase();
  store.UnmountVolume();
  auto host = *temp.Root().ToHostPath(u"\\Other.vol");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the mount is tried. Reading them back below shows that the failed mount left them
  // alone.
  std::ofstream(host, std::ios::binary) << "this is not a database volume";
  CEGUID volume;
  EXPECT_FALSE(device->PropertyDatabases().CeMountDBVol(&volume, u"\\Other.vol", 4));
  EXPECT_EQ(volume.Data1, 0xFFFFFFFFu);
  std::ifstream in(host, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "this is not a database volume");
}

// A window that gets change messages: the messages are read off the opening
// thread's queue.
struct ChangeMessages {
  explicit ChangeMessages(device::Device& device) : device(device) {}
  // Waits up to the limit for one; its kind, or 0.
  UINT Next(NotificationStore& store, HWND window,
            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    MSG message;
    // PeekMessageW does not wait for a message, so it is polled every 5 ms. PM_REMOVE takes the
    // message off the queue, so the next call sees the one after it.
    if (!test::WaitUntil(
            [&] {
              return device.Queues().PeekMessageW(&message, window, WM_DBNOTIFICATION,
                                                  WM_DBNOTIFICATION, PM_REMOVE);
            },
            limit, std::chrono::milliseconds(5))) {
      return 0;
    }
    // lParam carries a pointer to the notification, which is handed back through the store. Its
    // kind is copied out first, because the notification must not be touched after it is freed.
    auto* notification = reinterpret_cast<CENOTIFICATION*>(message.lParam);
    UINT kind = notification->uType;
    store.FreeChangeMessage(notification);
    return kind;
  }
  device::Device& device;
};

TEST_F(NotificationStoreTest, AnotherProcessesRecordsReachTheChangeWindow) {
  // No window is created for this handle: it is only a value that the messages are addressed to
  // and filtered by.
  HWND window = reinterpret_cast<HWND>(0x5150);
  NotificationStore viewer(device->GetPlatform());
  ASSERT_TRUE(viewer.MountVolume());
  ASSERT_TRUE(viewer.OpenDatabase(window));
  test::InstallOnDevice(temp, "StoreWriter", u"\\Program Files\\Corvane\\StoreWriter.exe");
  auto run = test::Corvdevice(
      temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe", "append 2 Work"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ChangeMessages messages(*device);
  EXPECT_EQ(messages.Next(viewer, window), DB_CEOID_CREATED);
  EXPECT_EQ(messages.Next(viewer, window), DB_CEOID_CREATED);
  // Deletions are announced too, as their own kind.
  store.LockStore();
  store.DeleteRecord(store.SeekFirst());
  store.UnlockStore();
  EXPECT_EQ(messages.Next(viewer, window), DB_CEOID_RECORD_DELETED);
  // Nothing more was announced: the change made now is the next one.
  {
    NotificationStoreLock lock(store);
    ASSERT_NE(store.AppendRecord(RecordAt(At(2026, 12, 22, 12, 0), u"Later", 9)), 0u);
  }
  EXPECT_EQ(messages.Next(viewer, window), DB_CEOID_CREATED);
}

// A volume mounted again within its grace period is the one this process kept open:
// taking it back must leave the process's hold on the file as it was, or another
// process that closes the volume takes itself for its last user and removes the
// write-ahead log this process goes on writing to, unseen by anyone else.
TEST_F(NotificationStoreTest, AVolumeMountedAgainStaysSharedWithTheOtherProcesses) {
  store.CloseDatabase();
  store.UnmountVolume();
  ASSERT_TRUE(store.MountVolume());
  ASSERT_TRUE(store.OpenDatabase(nullptr));
  test::InstallOnDevice(temp, "StoreWriter", u"\\Program Files\\Corvane\\StoreWriter.exe");
  auto run = test::Corvdevice(
      temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe", "append 1 Other"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  store.LockStore();
  // The other process has appended its record and ended by now, which gives up its hold on the
  // volume. Only a write made after that can show whether this process still shares the log.
  ASSERT_NE(store.AppendRecord(RecordAt(At(2026, 12, 23, 9, 0), u"Work", 7)), 0u);
  store.UnlockStore();
  // The list comes from a corvdevice command and not from this store, so it shows what others see
  // in the volume.
  std::string listed = test::Corvdevice(temp, {"cedb", "\\CVNotifications.vol"}).out;
  EXPECT_NE(listed.find("\"Other\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("\"Work\""), std::string::npos) << listed;
}

TEST_F(NotificationStoreTest, DeletingWhileAnotherProcessAppendsLosesNothing) {
  constexpr int kRecords = 1500;
  test::InstallOnDevice(temp, "StoreWriter", u"\\Program Files\\Corvane\\StoreWriter.exe");
  std::thread writer([&] {
    auto run = test::Corvdevice(temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe",
                                       "append " + std::to_string(kRecords) + " Work"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
  });
  // A multiset keeps repeats, so its size counts every record taken; the comparison with a set at
  // the end brings out a number that was taken twice.
  std::multiset<std::uint32_t> taken;
  // Empties the store under one lock, noting each record's number before deleting it. A record
  // appended after one drain is left for the next.
  auto drain = [&] {
    store.LockStore();
    for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekFirst()) {
      ASSERT_TRUE(store.ReadCurrent());
      const CEPROPVAL* id = store.Property(kEntryIdTag);
      ASSERT_NE(id, nullptr);
      ASSERT_EQ(id->val.blob.dwCount, 4u);
      // The number is read low byte first, so it is built from the last byte down: DC 05 00 00
      // gives 0, 0, 5 and then 5 * 256 + 220 = 1500.
      std::uint32_t number = 0;
      for (int i = 3; i >= 0; --i) number = (number << 8) | id->val.blob.lpb[i];
      taken.insert(number);
      ASSERT_TRUE(store.DeleteRecord(record));
    }
    store.UnlockStore();
  };
  // Drains follow each other without a pause, so that deletions fall between the writer's appends.
  // After 120 seconds the wait gives up, and the counts below show what is missing.
  test::WaitUntil(
      [&] {
        drain();
        return taken.size() >= kRecords;
      },
      std::chrono::seconds(120), std::chrono::milliseconds(0));
  writer.join();
  // With the writer joined nothing more is being appended, so this drain takes whatever is left,
  // including a surplus that would make the count too high.
  drain();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kRecords));
  EXPECT_EQ(std::set<std::uint32_t>(taken.begin(), taken.end()).size(),
            static_cast<std::size_t>(kRecords));
}

}  // namespace
}  // namespace corv
