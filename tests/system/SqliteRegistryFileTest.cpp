// The registry as a file: creating, opening, refusing files that are not ours, and
// several registries (threads, objects) on one file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "device/system/registry/SqliteRegistry.h"
#include "device/system/sqlite/Sqlite.h"
#include "support/RegistryValues.h"
#include "support/TempDevice.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::GetValue;
using test::PutValue;
using test::StoredValue;

// Binary mode keeps the bytes untranslated, so two reads can be compared exactly. A file that
// can't be opened reads as an empty vector, the same as an empty file.
Bytes ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// ASSERT in a void helper returns from the helper alone: the failure is recorded, but the calling
// test keeps running.
void RunSql(const fs::path& file, const std::string& sql) {
  auto database = SqliteDatabase::Open(file, true);
  ASSERT_TRUE(database) << database.ErrorMessage();
  auto done = database->Exec(sql);
  ASSERT_TRUE(done) << done.ErrorMessage();
}

// Opens a connection of its own, so it counts what other connections have committed. -1 stands for
// a query that couldn't be prepared or gave no row.
std::int64_t CountRows(const fs::path& file, const std::string& table) {
  auto database = SqliteDatabase::Open(file, false);
  auto count = database->Prepare("SELECT count(*) FROM " + table);
  return count && count->Step() == SQLITE_ROW ? count->Int(0) : -1;
}

// A failed open is recorded as a test failure and answered with an in-memory registry, so callers
// can use the pointer without checking it and the test runs to its end.
std::unique_ptr<SqliteRegistry> OpenOrFail(const fs::path& file) {
  auto opened = SqliteRegistry::Open(file);
  EXPECT_TRUE(opened) << opened.ErrorMessage();
  return opened ? std::move(*opened) : SqliteRegistry::InMemory();
}

class SqliteRegistryFileTest : public ::testing::Test {
 protected:
  test::TempDevice device;
  // Initialised from device, so it must stay declared after it: members are initialised in order
  // of declaration.
  fs::path registryFile = device.Root().RegistryFile();

  // Lists files whose names extend the given one, which is how SQLite names its companions:
  // new.db-journal, new.db-wal, new.db-shm. The file itself is left out, so an empty list means
  // that no companion remains.
  std::vector<std::string> FilesBeside(const fs::path& file) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(file.filename().string()) && name != file.filename().string()) {
        names.push_back(name);
      }
    }
    return names;
  }
};

TEST_F(SqliteRegistryFileTest, CreateRefusesAnExistingFileAndLeavesNothingBeside) {
  const fs::path file = device.Path() / "new.db";
  ASSERT_TRUE(SqliteRegistry::Create(file));
  EXPECT_TRUE(FilesBeside(file).empty());
  const Bytes made = ReadFile(file);

  auto again = SqliteRegistry::Create(file);
  ASSERT_FALSE(again);
  EXPECT_NE(again.ErrorMessage().find(file.string()), std::string::npos) << again.ErrorMessage();
  EXPECT_EQ(ReadFile(file), made);
  EXPECT_TRUE(FilesBeside(file).empty());

  auto registry = OpenOrFail(file);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key = nullptr;
    EXPECT_EQ(registry->RegOpenKeyExW(root, u"", 0, KEY_READ, &key), ERROR_SUCCESS);
  }
}

TEST_F(SqliteRegistryFileTest, RefusesFilesThatAreNotOursAndLeavesThemByteForByte) {
  Bytes garbage(4096);
  for (std::size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<std::uint8_t>(i * 31 + 7);
  const std::string magic = "SQLite format 3";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"garbage", [&](const fs::path& f) { WriteFile(f, garbage); }},
      {"an empty file", [](const fs::path& f) { WriteFile(f, {}); }},
      {"a cut-off SQLite header",
       [&](const fs::path& f) {
         // Fifteen characters; the zeros added by resize supply the NUL that ends SQLite's 16-byte
         // signature. At 40 bytes the file still falls short of the 100-byte header.
         Bytes cut(magic.begin(), magic.end());
         cut.resize(40, 0);
         WriteFile(f, cut);
       }},
      {"another program's database",
       [](const fs::path& f) {
         // The table is called keys, like one of the registry's own, so a matching table name must
         // not be enough to be accepted.
         RunSql(f, "CREATE TABLE keys (id); INSERT INTO keys VALUES (1);");
       }},
      {"another program's database in WAL mode",
       [](const fs::path& f) {
         // WAL mode is recorded in the database file, so merely reading it can make SQLite create
         // -wal and -shm files. That is why the files beside it are compared too.
         RunSql(f, "PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (2);");
       }},
      {"a registry of a later version",
       [](const fs::path& f) {
         ASSERT_TRUE(SqliteRegistry::Create(f));
         // user_version lives in the database header. The rest is a registry that Create has just
         // made, so only this number can cause the refusal.
         RunSql(f, "PRAGMA user_version = 2");
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = device.Path() / ("foreign" + std::to_string(index++) + ".db");
    c.make(file);
    const Bytes before = ReadFile(file);
    const std::vector<std::string> besideBefore = FilesBeside(file);

    auto opened = SqliteRegistry::Open(file);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.ErrorMessage().find(file.string()), std::string::npos)
        << opened.ErrorMessage();

    // Bound lazily, every call fails and says why.
    SqliteRegistry lazy(file);
    HKEY key = nullptr;
    EXPECT_EQ(lazy.RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(lazy.RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_BINARY, nullptr, 0), ERROR_BADDB);
    EXPECT_EQ(lazy.RegDeleteKeyW(HKEY_CURRENT_USER, u"x"), ERROR_BADDB);
    // No registry gave out this handle, yet the answer is ERROR_BADDB rather than
    // ERROR_INVALID_HANDLE: the failed open takes precedence over the bad handle.
    EXPECT_EQ(lazy.RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_BADDB);
    EXPECT_NE(lazy.OpenError().find(file.string()), std::string::npos) << lazy.OpenError();

    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FilesBeside(file), besideBefore);
  }
}

TEST_F(SqliteRegistryFileTest, ALazyRegistryOpensOnceTheFileExists) {
  const fs::path file = device.Path() / "later.db";
  SqliteRegistry lazy(file);
  HKEY key = nullptr;
  EXPECT_EQ(lazy.RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_NE(lazy.OpenError().find(file.string()), std::string::npos);
  ASSERT_TRUE(SqliteRegistry::Create(file));
  // A failed open isn't final: the next call tries again, and once it succeeds OpenError goes back
  // to empty.
  EXPECT_EQ(lazy.RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(lazy.OpenError(), "");
}

TEST_F(SqliteRegistryFileTest, TwoRegistriesOnOneFileSeeEachOthersChanges) {
  auto first = OpenOrFail(registryFile);
  SqliteRegistry second(registryFile);
  HKEY held = nullptr;
  ASSERT_EQ(first->RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &held, nullptr),
            ERROR_SUCCESS);
  // A handle belongs to the registry that gave it, so second goes by root and path while first
  // keeps using held.
  PutValue(second, HKEY_CURRENT_USER, u"software\\shared", u"Count", REG_DWORD, {5, 0, 0, 0});
  EXPECT_EQ(GetValue(*first, held, nullptr, u"Count"), (StoredValue{REG_DWORD, {5, 0, 0, 0}}));
  PutValue(*first, held, nullptr, u"Count", REG_DWORD, {6, 0, 0, 0});
  EXPECT_EQ(GetValue(second, HKEY_CURRENT_USER, u"Software\\Shared", u"Count")->data,
            (Bytes{6, 0, 0, 0}));

  ASSERT_EQ(second.RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Shared"), ERROR_SUCCESS);
  // The delete went through second, yet first notices it: its handle reports a deleted key, not an
  // invalid handle, and can still be closed.
  EXPECT_EQ(first->RegQueryValueExW(held, u"Count", nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(first->RegCloseKey(held), ERROR_SUCCESS);
}

TEST_F(SqliteRegistryFileTest, DeletingASubtreeLeavesNoRowsBehind) {
  const std::int64_t keys = CountRows(registryFile, "keys");
  const std::int64_t values = CountRows(registryFile, "key_values");
  {
    auto registry = OpenOrFail(registryFile);
    // Three paths make five keys: Gone, A, B, C and D. Gone and B hold no values, so the delete
    // has to pass through keys without any to reach those below.
    for (const char16_t* path : {u"Gone\\A", u"Gone\\A\\B\\C", u"Gone\\D"}) {
      PutValue(*registry, HKEY_LOCAL_MACHINE, path, u"V", REG_DWORD, {1, 0, 0, 0});
    }
    // Guards the final comparison: if no rows had been added, equal counts would prove nothing.
    ASSERT_GT(CountRows(registryFile, "keys"), keys);
    ASSERT_EQ(registry->RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Gone"), ERROR_SUCCESS);
  }
  EXPECT_EQ(CountRows(registryFile, "keys"), keys);
  EXPECT_EQ(CountRows(registryFile, "key_values"), values);
}

TEST_F(SqliteRegistryFileTest, ConcurrentWritersThroughSeveralRegistriesLoseNothing) {
  auto shared = OpenOrFail(registryFile);
  SqliteRegistry other(registryFile);
  constexpr int kThreads = 4;
  constexpr int kValues = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while threads run. The rest is captured by reference
    // and outlives the threads thanks to the join below.
    threads.emplace_back([&, t] {
      // Even threads share one registry object and odd ones the other, so two threads meet within
      // each object and the two objects meet on the file.
      Registry& registry = t % 2 == 0 ? static_cast<Registry&>(*shared) : other;
      std::u16string path = u"Load\\Writer" + std::u16string(1, char16_t(u'0' + t));
      for (int i = 0; i < kValues; ++i) {
        std::u16string name = u"V" + ToUtf16(std::to_string(i));
        PutValue(registry, HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), REG_DWORD,
                 {static_cast<std::uint8_t>(i), 0, 0, 0});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  auto reader = OpenOrFail(registryFile);
  for (int t = 0; t < kThreads; ++t) {
    std::u16string path = u"Load\\Writer" + std::u16string(1, char16_t(u'0' + t));
    HKEY key = nullptr;
    ASSERT_EQ(reader->RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<SqliteRegistry::Value> values;
    ASSERT_EQ(reader->EnumValues(key, values), ERROR_SUCCESS);
    // Each writer has a key of its own with forty distinct names, V0 to V39, so a lost write shows
    // as a smaller count.
    EXPECT_EQ(values.size(), std::size_t{kValues}) << "writer " << t;
  }
}

}  // namespace
}  // namespace corv::device
