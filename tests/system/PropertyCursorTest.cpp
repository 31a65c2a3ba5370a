// Seeking a property database step by step while its records change: a step from a
// place finds the record after (or before) that place in the handle's order, whether
// this process or another connection inserted, changed or deleted records meanwhile,
// the place's own record included. And a volume kept open between mounts sees what
// another process wrote, mount after mount. And deletes in a row, committed together,
// are seen whole elsewhere, and lost whole by a process killed before their commit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "device/system/database/PropertyVolume.h"
#include "platform/Files.h"
#include "platform/PropertyDatabase.h"
#include "store/NotificationStore.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/WindowFixture.h"

namespace corv {
namespace {

constexpr const char16_t* kVolume = u"\\Cursor.cdb";
constexpr CEPROPID kNumber = (1u << 16) | CEVT_I4;
constexpr CEPROPID kText = (2u << 16) | CEVT_LPWSTR;

// A record's sort keys; a missing one is unknown.
struct Keys {
  std::optional<LONG> number;
  std::optional<std::u16string> text;
};

class PropertyCursorTest : public test::DeviceFixture {
 public:
  void SetUp() override { Fill(OPEN_ALWAYS); }
  void Fill(DWORD creation) {
    ASSERT_TRUE(databases.CeMountDBVol(&volume, kVolume, creation));
    CEDBASEINFO info;
    info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
    std::u16string name = u"Cursor";
    std::copy(name.begin(), name.end(), info.szDbaseName);
    info.wNumSortOrder = 2;
    info.rgSortSpecs[0] = SORTORDERSPEC{kNumber, 0};
    info.rgSortSpecs[1] = SORTORDERSPEC{kText, CEDB_SORT_DESCENDING | CEDB_SORT_UNKNOWNFIRST};
    ASSERT_NE(databases.CeCreateDatabaseEx(&volume, &info), 0u) << kernel.GetLastError();
    // In creation order: A B C D E.
    Write("A", {30, u"b"});
    Write("B", {10, std::nullopt});
    Write("C", {std::nullopt, u"d"});
    Write("D", {20, u"a"});
    Write("E", {20, u"c"});
  }
  void TearDown() override {
    for (HANDLE handle : handles) kernel.CloseHandle(handle);
    databases.CeUnmountDBVol(&volume);
  }

  HANDLE Open(CEPROPID order) {
    CEOID id = 0;
    HANDLE handle = databases.CeOpenDatabaseEx(&volume, &id, u"Cursor", order, 0, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    handles.push_back(handle);
    return handle;
  }

  static std::vector<CEPROPVAL> Values(Keys& keys) {
    std::vector<CEPROPVAL> values(2);
    values[0].propid = kNumber;
    if (keys.number) {
      values[0].val.lVal = *keys.number;
    } else {
      values[0].wFlags = CEDB_PROPDELETE;
    }
    values[1].propid = kText;
    if (keys.text) {
      values[1].val.lpwstr = keys.text->data();
    } else {
      values[1].wFlags = CEDB_PROPDELETE;
    }
    return values;
  }

  void Write(const std::string& name, Keys keys) {
    HANDLE handle = Open(0);
    auto values = Values(keys);
    CEOID written =
        databases.CeWriteRecordProps(handle, oids.count(name) ? oids[name] : 0, 2, values.data());
    ASSERT_NE(written, 0u);
    oids[name] = written;
  }

  // The same changes through another connection to the volume, as another process
  // makes them.
  void WriteElsewhere(const std::string& name, Keys keys) {
    auto [other, database] = Elsewhere();
    std::vector<device::StoredProperty> stored;
    std::vector<CEPROPID> removed;
    for (const CEPROPVAL& value : Values(keys)) {
      if ((value.wFlags & CEDB_PROPDELETE) != 0) {
        removed.push_back(value.propid);
      } else {
        stored.push_back(*device::StoreProperty(value));
      }
    }
    CEOID written = 0;
    ASSERT_EQ(
        other->WriteRecord(database, oids.count(name) ? oids[name] : 0, stored, removed, written),
        ERROR_SUCCESS);
    oids[name] = written;
  }
  void DeleteElsewhere(const std::string& name) {
    auto [other, database] = Elsewhere();
    ASSERT_EQ(other->DeleteRecord(database, oids[name]), ERROR_SUCCESS);
  }
  std::pair<std::shared_ptr<device::PropertyVolume>, device::DatabaseDescription> Elsewhere() {
    DWORD error = 0;
    auto other =
        device::PropertyVolume::Open(*temp.Root().ToHostPath(kVolume), OPEN_EXISTING, error);
    EXPECT_TRUE(other);
    auto database = other->FindDatabase(0, u"Cursor");
    EXPECT_TRUE(database);
    return {other, *database};
  }

  // What another connection finds: the records, and the deletes in the change log.
  DWORD CountElsewhere() {
    auto [other, database] = Elsewhere();
    return other->CountRecords(database);
  }
  std::vector<CEOID> DeletesElsewhere() {
    auto [other, database] = Elsewhere();
    std::vector<CEOID> deleted;
    for (const auto& change : other->ChangesAfter(0)) {
      if (change.type == DB_CEOID_RECORD_DELETED) deleted.push_back(change.oid);
    }
    return deleted;
  }
  // A fresh volume whose runs of deletes end only when a call ends them.
  void FillWithRunsOfAnHour() {
    device::PropertyVolume::SetDeleteRunTime(std::chrono::hours(1));
    TearDown();
    oids.clear();
    handles.clear();
    Fill(CREATE_ALWAYS);
    device::PropertyVolume::SetDeleteRunTime(device::PropertyVolume::kDeleteRunTime);
  }

  std::string NameOf(CEOID oid) {
    for (const auto& [name, id] : oids) {
      if (id == oid) return name;
    }
    return oid == 0 ? "(none)" : "(unknown)";
  }
  std::string Seek(HANDLE handle, DWORD type, DWORD value) {
    return NameOf(databases.CeSeekDatabase(handle, type, value, nullptr));
  }

  PropertyDatabase& databases = *device->GetPlatform().propertyDatabase;
  Kernel& kernel = *device->GetPlatform().kernel;
  CEGUID volume{};
  std::map<std::string, CEOID> oids;
  std::vector<HANDLE> handles;
};

struct Order {
  const char* what;
  CEPROPID property;
  // The records from first to last.
  std::string records;
};
// By creation; by number, the unknown last; by text descending, the unknown first.
// Equal keys go by creation.
const Order kOrders[] = {
    {"creation", 0, "ABCDE"}, {"number", kNumber, "BDEAC"}, {"text", kText, "BCEAD"}};

TEST_F(PropertyCursorTest, EachOrderIsWalkedBothWays) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.what);
    HANDLE handle = Open(order.property);
    std::string forward, backward;
    for (std::string at = Seek(handle, CEDB_SEEK_BEGINNING, 0); at != "(none)";
         at = Seek(handle, CEDB_SEEK_CURRENT, 1))
      forward += at;
    for (std::string at = Seek(handle, CEDB_SEEK_END, 0); at != "(none)";
         at = Seek(handle, CEDB_SEEK_CURRENT, DWORD(-1)))
      backward.insert(0, at);
    EXPECT_EQ(forward, order.records);
    EXPECT_EQ(backward, order.records);
    EXPECT_EQ(Seek(handle, CEDB_SEEK_BEGINNING, 2), std::string(1, order.records[2]));
    EXPECT_EQ(Seek(handle, CEDB_SEEK_CURRENT, 2), std::string(1, order.records[4]));
    EXPECT_EQ(Seek(handle, CEDB_SEEK_CURRENT, 1), "(none)");
    EXPECT_EQ(Seek(handle, CEDB_SEEK_END, 1), std::string(1, order.records[3]));
    EXPECT_EQ(Seek(handle, CEDB_SEEK_CURRENT, DWORD(-3)), std::string(1, order.records[0]));
    EXPECT_EQ(Seek(handle, CEDB_SEEK_BEGINNING, 5), "(none)");
  }
}

// Hundreds of records put at the front, the back and in between of an ascending and a
// descending order, and taken from the front, the middle and the back: each walk,
// forward and back, finds the records as a sorted list of their keys gives them.
TEST_F(PropertyCursorTest, OrdersStaySortedThroughManyInsertsAndDeletesAtTheirEnds) {
  HANDLE writer = Open(0);
  for (const char* name : {"A", "B", "C", "D", "E"})
    ASSERT_TRUE(databases.CeDeleteRecord(writer, oids[name]));
  HANDLE byNumber = Open(kNumber), byText = Open(kText);
  // Key and oid: by number ascending; by text (the number written out) descending;
  // equal keys by creation.
  std::set<std::pair<LONG, CEOID>> ascending;
  auto text = [](LONG key) {
    std::string digits = std::to_string(key);
    return std::u16string(6 - digits.size(), u'0') + std::u16string(digits.begin(), digits.end());
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<CEOID> wanted, wantedByText;
    for (const auto& [key, oid] : ascending) wanted.push_back(oid);
    // Equal texts go by creation, which the reversed set does not.
    std::map<std::u16string, std::vector<CEOID>, std::greater<>> byKey;
    for (const auto& [key, oid] : ascending) byKey[text(key)].push_back(oid);
    for (const auto& [key, same] : byKey)
      wantedByText.insert(wantedByText.end(), same.begin(), same.end());
    for (auto [handle, expected] :
         {std::pair{byNumber, &wanted}, std::pair{byText, &wantedByText}}) {
      std::vector<CEOID> forward, backward;
      for (CEOID at = databases.CeSeekDatabase(handle, CEDB_SEEK_BEGINNING, 0, nullptr); at != 0;
           at = databases.CeSeekDatabase(handle, CEDB_SEEK_CURRENT, 1, nullptr))
        forward.push_back(at);
      for (CEOID at = databases.CeSeekDatabase(handle, CEDB_SEEK_END, 0, nullptr); at != 0;
           at = databases.CeSeekDatabase(handle, CEDB_SEEK_CURRENT, DWORD(-1), nullptr))
        backward.insert(backward.begin(), at);
      EXPECT_EQ(forward, *expected);
      EXPECT_EQ(backward, *expected);
    }
  };
  auto put = [&](LONG key) {
    std::u16string written = text(key);
    CEPROPVAL values[2] = {};
    values[0].propid = kNumber;
    values[0].val.lVal = key;
    values[1].propid = kText;
    values[1].val.lpwstr = written.data();
    CEOID oid = databases.CeWriteRecordProps(writer, 0, 2, values);
    ASSERT_NE(oid, 0u);
    ascending.emplace(key, oid);
  };
  auto take = [&](std::set<std::pair<LONG, CEOID>>::iterator at) {
    EXPECT_TRUE(databases.CeDeleteRecord(writer, at->second));
    ascending.erase(at);
  };
  for (LONG round = 0; round < 6; ++round) {
    for (LONG i = 0; i < 60; ++i) {
      // The front, the back, or among the others (with keys already there).
      LONG key = i % 3 == 0   ? 1000 - round * 60 - i
                 : i % 3 == 1 ? 5000 + round * 60 + i
                              : 3000 + i % 7;
      put(key);
      if (HasFatalFailure()) return;
    }
    check("after the inserts");
    for (int i = 0; i < 10; ++i) take(ascending.begin());
    for (int i = 0; i < 5; ++i)
      take(std::next(ascending.begin(), static_cast<long>(ascending.size() / 2)));
    for (int i = 0; i < 3; ++i) take(std::prev(ascending.end()));
    check("after the deletes");
  }
  while (!ascending.empty()) take(ascending.begin());
  check("with every record gone");
  put(7);
  check("with one record again");
}

TEST_F(PropertyCursorTest, AStepAfterAChangeGoesFromThePlaceItLeft) {
  // clang-format off
  struct Case {
    const char* change;
    std::function<void(PropertyCursorTest&)> make;
    // For each order, from its second record: the record before it and the one after.
    std::string around[3];
  } cases[] = {
      {"this process inserts F", [](auto& t) { t.Write("F", {15, u"cc"}); }, {"AC", "FE", "BF"}},
      {"this process deletes the records there",
       [](auto& t) {
         HANDLE handle = t.Open(0);
         for (const char* name : {"B", "C", "D"}) ASSERT_TRUE(t.databases.CeDeleteRecord(handle, t.oids[name]));
       },
       {"AE", "(none)E", "(none)E"}},
      {"another connection changes A's keys", [](auto& t) { t.WriteElsewhere("A", {20, u"cc"}); },
       {"AC", "AE", "BA"}},
      {"another connection inserts G", [](auto& t) { t.WriteElsewhere("G", {10, u"z"}); }, {"AC", "GE", "GE"}},
      {"another connection deletes the records there",
       [](auto& t) {
         for (const char* name : {"B", "C", "D"}) t.DeleteElsewhere(name);
       },
       {"AE", "(none)E", "(none)E"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // A fresh volume for each case, made anew over the one before.
    TearDown();
    oids.clear();
    handles.clear();
    Fill(CREATE_ALWAYS);
    if (HasFatalFailure()) return;
    std::vector<std::pair<HANDLE, HANDLE>> placed;
    for (const Order& order : kOrders) {
      // Two handles at the order's second record: one steps back, one forward.
      HANDLE back = Open(order.property), ahead = Open(order.property);
      EXPECT_EQ(Seek(back, CEDB_SEEK_BEGINNING, 1), std::string(1, order.records[1]));
      EXPECT_EQ(Seek(ahead, CEDB_SEEK_BEGINNING, 1), std::string(1, order.records[1]));
      placed.emplace_back(back, ahead);
    }
    c.make(*this);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      SCOPED_TRACE(kOrders[i].what);
      EXPECT_EQ(Seek(placed[i].first, CEDB_SEEK_CURRENT, DWORD(-1)) +
                    Seek(placed[i].second, CEDB_SEEK_CURRENT, 1),
                c.around[i]);
    }
  }
}

TEST_F(PropertyCursorTest, ARunOfDeletesIsSeenHereAtOnceAndElsewhereWhole) {
  FillWithRunsOfAnHour();
  if (HasFatalFailure()) return;
  HANDLE handle = Open(kNumber);
  for (const char* name : {"B", "C", "D"})
    ASSERT_TRUE(databases.CeDeleteRecord(handle, oids[name]));
  // A second delete of a record is refused within the run too.
  EXPECT_FALSE(databases.CeDeleteRecord(handle, oids["B"]));
  std::string walked;
  for (std::string at = Seek(handle, CEDB_SEEK_BEGINNING, 0); at != "(none)";
       at = Seek(handle, CEDB_SEEK_CURRENT, 1))
    walked += at;
  EXPECT_EQ(walked, "EA");
  EXPECT_EQ(CountElsewhere(), 5u);
  EXPECT_TRUE(DeletesElsewhere().empty());
  BY_HANDLE_DB_INFORMATION info;
  ASSERT_TRUE(databases.CeGetDBInformationByHandle(handle, &info));
  EXPECT_EQ(info.infDatabase.wNumRecords, 2u);
  EXPECT_EQ(CountElsewhere(), 2u);
  EXPECT_EQ(DeletesElsewhere(), (std::vector<CEOID>{oids["B"], oids["C"], oids["D"]}));
}

TEST_F(PropertyCursorTest, EveryOtherCallOnTheVolumeEndsARunOfDeletes) {
  struct Case {
    const char* call;
    std::function<void(PropertyCursorTest&, HANDLE)> make;
  } cases[] = {
      {"reading the database's information",
       [](auto& t, HANDLE handle) {
         BY_HANDLE_DB_INFORMATION info;
         EXPECT_TRUE(t.databases.CeGetDBInformationByHandle(handle, &info));
       }},
      {"writing a record",
       [](auto& t, HANDLE) {
         t.Write("F", {40, u"f"});
       }},
      {"closing the handle",
       [](auto& t, HANDLE handle) {
         EXPECT_TRUE(t.kernel.CloseHandle(handle));
         std::erase(t.handles, handle);
       }},
      {"opening the database again", [](auto& t, HANDLE) { t.Open(0); }},
      {"mounting the volume again",
       [](auto& t, HANDLE) {
         CEGUID again{};
         EXPECT_TRUE(t.databases.CeMountDBVol(&again, kVolume, OPEN_EXISTING));
         EXPECT_TRUE(t.databases.CeUnmountDBVol(&again));
       }},
      {"unmounting the volume",
       [](auto& t, HANDLE) {
         EXPECT_TRUE(t.databases.CeUnmountDBVol(&t.volume));
         EXPECT_TRUE(t.databases.CeMountDBVol(&t.volume, kVolume, OPEN_EXISTING));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    FillWithRunsOfAnHour();
    if (HasFatalFailure()) return;
    HANDLE handle = Open(0);
    ASSERT_TRUE(databases.CeDeleteRecord(handle, oids["B"]));
    EXPECT_EQ(CountElsewhere(), 5u);
    c.make(*this, handle);
    EXPECT_EQ(DeletesElsewhere(), std::vector<CEOID>{oids["B"]});
  }
}

TEST_F(PropertyCursorTest, ReleasingAMutexHandsOverTheDeletesMadeWhileItWasHeld) {
  FillWithRunsOfAnHour();
  if (HasFatalFailure()) return;
  HANDLE store = kernel.CreateMutexW(nullptr, TRUE, u"CursorStoreMutex");
  ASSERT_NE(store, nullptr);
  HANDLE handle = Open(0);
  ASSERT_TRUE(databases.CeDeleteRecord(handle, oids["B"]));
  ASSERT_TRUE(databases.CeDeleteRecord(handle, oids["C"]));
  EXPECT_EQ(CountElsewhere(), 5u);
  // Whoever takes the mutex next must find the store as it was left.
  ASSERT_TRUE(kernel.ReleaseMutex(store));
  EXPECT_EQ(CountElsewhere(), 3u);
  EXPECT_EQ(DeletesElsewhere(), (std::vector<CEOID>{oids["B"], oids["C"]}));
  EXPECT_TRUE(kernel.CloseHandle(store));
}

TEST_F(PropertyCursorTest, ARunOfDeletesIsCommittedWithinMomentsOnItsOwn) {
  HANDLE handle = Open(0);
  ASSERT_TRUE(databases.CeDeleteRecord(handle, oids["B"]));
  ASSERT_TRUE(databases.CeDeleteRecord(handle, oids["C"]));
  // Nothing more is asked of the volume: its timer commits the run.
  EXPECT_TRUE(test::WaitUntil([&] { return CountElsewhere() == 3; }));
  EXPECT_EQ(DeletesElsewhere(), (std::vector<CEOID>{oids["B"], oids["C"]}));
}

TEST_F(PropertyCursorTest, AProcessKilledInARunOfDeletesLosesOnlyThatRunAndOneThatEndsKeepsIt) {
  test::InstallOnDevice(temp, "StoreWriter", u"\\Program Files\\Corvane\\StoreWriter.exe");
  auto appended = test::Corvdevice(
      temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe", "append 60 Work"});
  ASSERT_EQ(appended.exitCode, 0) << appended.err;
  NotificationStore store(device->GetPlatform());
  // The records by entry identifier, newest first, as the killed process deletes them.
  auto newestFirst = [&] {
    std::vector<std::uint32_t> ids;
    EXPECT_TRUE(store.MountVolume());
    EXPECT_TRUE(store.OpenDatabase(nullptr));
    for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekNext()) {
      EXPECT_TRUE(store.ReadCurrent());
      const CEPROPVAL* id = store.Property(kEntryIdTag);
      std::uint32_t number = 0;
      if (id != nullptr && id->val.blob.dwCount == 4) std::memcpy(&number, id->val.blob.lpb, 4);
      ids.push_back(number);
    }
    store.CloseDatabase();
    store.UnmountVolume();
    return ids;
  };
  std::vector<std::uint32_t> before = newestFirst();
  ASSERT_EQ(before.size(), 60u);
  std::size_t deletedSoFar = 0;
  for (int count : {1, 7, 40}) {
    SCOPED_TRACE(count);
    auto killed =
        test::Corvdevice(temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe",
                                "delete " + std::to_string(count)});
    EXPECT_NE(killed.exitCode, 0);
    // The newest records may be gone, as many as were committed before the kill;
    // the others are all there, in their order, and none twice.
    std::vector<std::uint32_t> after = newestFirst();
    ASSERT_LE(after.size(), before.size() - deletedSoFar);
    std::size_t gone = before.size() - deletedSoFar - after.size();
    EXPECT_LE(gone, static_cast<std::size_t>(count));
    EXPECT_EQ(after,
              std::vector<std::uint32_t>(
                  before.begin() + static_cast<std::ptrdiff_t>(deletedSoFar + gone), before.end()));
    deletedSoFar += gone;
  }
  // A process that ends normally, however soon after its deletes, commits them.
  auto ended = test::Corvdevice(
      temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe", "delete 5 exit"});
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(newestFirst(),
            std::vector<std::uint32_t>(
                before.begin() + static_cast<std::ptrdiff_t>(deletedSoFar + 5), before.end()));
  deletedSoFar += 5;
  // The change log tells each delete that happened once, and no other.
  auto deletes = [&] {
    DWORD error = 0;
    auto other = device::PropertyVolume::Open(*temp.Root().ToHostPath(kNotificationVolume),
                                              OPEN_EXISTING, error);
    std::vector<CEOID> deleted;
    if (!other) return deleted;
    for (const auto& change : other->ChangesAfter(0)) {
      if (change.type == DB_CEOID_RECORD_DELETED) deleted.push_back(change.oid);
    }
    return deleted;
  }();
  EXPECT_EQ(deletes.size(), deletedSoFar);
  EXPECT_EQ(std::set<CEOID>(deletes.begin(), deletes.end()).size(), deletes.size());
}

TEST_F(PropertyCursorTest, AKeptVolumeSeesAnotherProcesssRecords) {
  // The store's volume is mounted and unmounted as the service does for each alert:
  // the second mount finds the connection kept.
  NotificationStore store(device->GetPlatform());
  ASSERT_TRUE(store.MountVolume());
  store.CreateDatabase();
  ASSERT_TRUE(store.OpenDatabase(nullptr));
  EXPECT_EQ(store.CountRecords(), 0u);
  store.CloseDatabase();
  store.UnmountVolume();

  test::InstallOnDevice(temp, "StoreWriter", u"\\Program Files\\Corvane\\StoreWriter.exe");
  auto run = test::Corvdevice(
      temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe", "append 3 Work"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  ASSERT_TRUE(store.MountVolume());
  ASSERT_TRUE(store.OpenDatabase(nullptr));
  EXPECT_EQ(store.CountRecords(), 3u);
  std::size_t seen = 0;
  for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekNext()) {
    ASSERT_TRUE(store.ReadCurrent());
    ++seen;
  }
  EXPECT_EQ(seen, 3u);
}

TEST_F(PropertyCursorTest, AKeptVolumeWhoseFileWasReplacedIsNotUsed) {
  TearDown();
  handles.clear();
  // Removed: a new volume at the path starts empty.
  auto file = *temp.Root().ToHostPath(kVolume);
  std::filesystem::remove(file);
  ASSERT_TRUE(databases.CeMountDBVol(&volume, kVolume, OPEN_ALWAYS));
  CEOID id = 0;
  EXPECT_EQ(databases.CeOpenDatabaseEx(&volume, &id, u"Cursor", 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
  ASSERT_TRUE(databases.CeUnmountDBVol(&volume));
  // Overwritten in place with something else: refused, and left as it is.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a volume";
  EXPECT_FALSE(databases.CeMountDBVol(&volume, kVolume, OPEN_ALWAYS));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a volume");
}

TEST_F(PropertyCursorTest, AVolumeMountedAgainStillSeesAnotherProcesssRecords) {
  // Each mount checks that the kept connection's file is still the volume. Were that
  // check to end this process's locks on the file, the writer closing its connection
  // would take itself for the last one, fold the log into the file and delete it,
  // and the kept connection would go on with a log of its own: blind to what the
  // writer does after, and writing where no other process reads.
  NotificationStore store(device->GetPlatform());
  test::InstallOnDevice(temp, "StoreWriter", u"\\Program Files\\Corvane\\StoreWriter.exe");
  auto append = [&](int records) {
    auto run = test::Corvdevice(temp, {"run", "--wait", "\\Program Files\\Corvane\\StoreWriter.exe",
                                       "append " + std::to_string(records) + " Work"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  };
  auto counted = [&]() -> std::size_t {
    if (!store.MountVolume() || !store.OpenDatabase(nullptr)) return 0;
    std::size_t count = store.CountRecords();
    store.CloseDatabase();
    store.UnmountVolume();
    return count;
  };
  ASSERT_TRUE(store.MountVolume());
  store.CreateDatabase();
  store.UnmountVolume();
  std::size_t written = 0;
  for (int round = 1; round <= 3; ++round) {
    append(round);
    written += static_cast<std::size_t>(round);
    EXPECT_EQ(counted(), written) << "after the writer's round " << round;
  }
}

}  // namespace
}  // namespace corv
