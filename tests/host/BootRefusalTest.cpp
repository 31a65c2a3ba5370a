// A device whose registry, message stores or property-database volumes cannot be
// opened refuses to boot: `start` says in one line which file and why, exits 1, and
// the device is left exactly as it was (the file, run/ and the journal).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "device/system/sqlite/Sqlite.h"
#include "support/Corvdevice.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

namespace fs = std::filesystem;

// Replaces a file that the device opens with a damaged, empty or foreign one, runs corvdevice, and
// checks both the refusal and that nothing was altered. A Case ties a path to the function that
// makes its bad content; PutFile calls that function, and the tests read the file's bytes only
// afterwards, so the bad content is what must survive. The makers either write raw bytes or go
// through MakeSqlite, which yields a valid database with the wrong tables. Each case has a
// TempDevice of its own, so no damage carries over to the next.
void RandomBytes(const fs::path& file) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(15);
  std::string bytes(8192, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Opening with trunc and writing nothing leaves a file of zero length, whether or not it existed
// before.
void EmptyFile(const fs::path& file) { std::ofstream(file, std::ios::trunc); }

// Makes a new database at the path and runs the statements in it. The asserts return from this
// helper only, so after a failure the calling test is marked failed but still runs on.
void MakeSqlite(const fs::path& file, const std::string& statements) {
  fs::remove(file);
  // SQLite keeps a database's log and shared memory beside it under these suffixes; left over from
  // the removed file, they could be taken as belonging to the new one.
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix);
  auto database = device::SqliteDatabase::Open(file, true);
  ASSERT_TRUE(database) << database.ErrorMessage();
  ASSERT_TRUE(database->Exec(statements));
}

// An SQLite database with no tables at all.
void EmptySqlite(const fs::path& file) { MakeSqlite(file, "CREATE TABLE t (a); DROP TABLE t;"); }
// Another program's database, marked with its own application id.
void ForeignSqlite(const fs::path& file) {
  MakeSqlite(file, "PRAGMA application_id = 305419896; CREATE TABLE notes (text);");
}
// Another program's database that carries no application id.
void UnmarkedSqlite(const fs::path& file) {
  MakeSqlite(file, "CREATE TABLE objects (a); CREATE TABLE notes (b);");
}

// One bad file: its path below the device's folder, words for it in the trace, its maker, and a
// part of the reason that stderr must give.
struct Case {
  const char* file;
  const char* made;
  std::function<void(const fs::path&)> make;
  const char* reason;
};

// For instance "registry.db holding random bytes".
std::string Shown(const Case& c) { return std::string(c.file) + " holding " + c.made; }

// Puts the case's file on the device; gives its path.
fs::path PutFile(const TempDevice& device, const Case& c) {
  fs::path file = device.Path() / c.file;
  c.make(file);
  return file;
}

TEST(BootRefusal, EachUnreadableFileIsNamedAndNothingChanges) {
  // clang-format off
  const Case cases[] = {
      {"registry.db", "random bytes", RandomBytes, "not an SQLite database"},
      {"registry.db", "an empty file", EmptyFile, "not a registry file"},
      {"registry.db", "an empty SQLite database", EmptySqlite, "not a registry file"},
      {"registry.db", "another program's database", ForeignSqlite, "another program"},
      {"messaging.db", "random bytes", RandomBytes, "file is not a database"},
      {"messaging.db", "an empty file", EmptyFile, "not a message store file"},
      {"messaging.db", "an empty SQLite database", EmptySqlite, "without the stores' tables"},
      {"messaging.db", "another program's database", ForeignSqlite, "another program"},
      {"messaging.db", "an unmarked database of other tables", UnmarkedSqlite, "without the stores' tables"},
      {"fs/CVNotifications.vol", "random bytes", RandomBytes, "not an SQLite database"},
      {"fs/Application Data/Notes.VOL", "another program's database", ForeignSqlite, "another program"},
      {"fs/CVNotifications.vol", "an empty SQLite database", EmptySqlite, "not a database volume"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c));
    TempDevice device({u"Work"});
    fs::path file = PutFile(device, c);
    std::string bytes = FileContents(file);
    // A marker from an earlier run: a boot that got as far as clearing run/ would delete it.
    std::ofstream(device.Root().RunDir() / "left-over") << "from the last run";
    // Taken before the start, so that even a single added journal entry shows as a difference.
    std::string journal = FileContents(device.Root().JournalFile());

    ProgramRun start = Corvdevice(device, {"start"});
    EXPECT_EQ(start.exitCode, 1) << start.out << start.err;
    // The first newline must be the last character.
    EXPECT_EQ(start.err.find('\n'), start.err.size() - 1) << "one line: " << start.err;
    EXPECT_NE(start.err.find("cannot boot"), std::string::npos) << start.err;
    EXPECT_NE(start.err.find(file.string()), std::string::npos) << start.err;
    EXPECT_NE(start.err.find(c.reason), std::string::npos) << start.err;
    EXPECT_EQ(start.out.find("device started"), std::string::npos) << start.out;
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with "stopped".
    EXPECT_EQ(Corvdevice(device, {"status"}).out.rfind("stopped", 0), 0u);
    EXPECT_EQ(FileContents(file), bytes) << "the file is as it was";
    EXPECT_TRUE(fs::exists(device.Root().RunDir() / "left-over")) << "run/ was not cleared";
    EXPECT_EQ(FileContents(device.Root().JournalFile()), journal);
  }
}

// The device is never started here: the mail verbs themselves meet the file, and must refuse it
// rather than add their tables to it.
TEST(BootRefusal, NoCommandGivesAForeignMessageStoreFileTheStoresTables) {
  // clang-format off
  const Case cases[] = {
      {"messaging.db", "an empty SQLite database", EmptySqlite, "without the stores' tables"},
      {"messaging.db", "another program's database", ForeignSqlite, "another program"},
      {"messaging.db", "an unmarked database of other tables", UnmarkedSqlite, "without the stores' tables"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c));
    TempDevice device({u"Work"});
    fs::path file = PutFile(device, c);
    std::string bytes = FileContents(file);
    // The first list spells out its type because the loop takes its element type from there; a
    // bare braced list gives none.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"mail", "list", "Work"},
          {"mail", "sync", "Work"},
          {"mail", "send", "Work", "--to", "a@b", "--subject", "s"}}) {
      ProgramRun run = Corvdevice(device, arguments);
      EXPECT_EQ(run.exitCode, 1) << arguments[1] << ": " << run.out << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << arguments[1] << ": " << run.err;
    }
    // Compared once after all three commands, so a change by any of them is caught.
    EXPECT_EQ(FileContents(file), bytes) << "the file is as it was";
  }
}

TEST(BootRefusal, MissingMessageStoresAreNamedAndAnEmptyVolumeIsNoFault) {
  TempDevice device;
  // Removes the file altogether, which is a different case from an empty one.
  fs::remove(device.Root().MessagingFile());
  ProgramRun start = Corvdevice(device, {"start"});
  EXPECT_EQ(start.exitCode, 1) << start.out;
  EXPECT_NE(start.err.find("no message stores at " + device.Root().MessagingFile().string()),
            std::string::npos)
      << start.err;
  // Opening an SQLite database can create a missing file, and a refused boot must not leave such a
  // file behind.
  EXPECT_FALSE(fs::exists(device.Root().MessagingFile())) << "not made anew, empty";

  // An empty volume file is one the device has yet to make: it boots.
  TempDevice fresh;
  // The opposite of messaging.db, where a file of zero length stops the boot.
  EmptyFile(fresh.Path() / "fs" / "CVNotifications.vol");
  ProgramRun booted = Corvdevice(fresh, {"start"});
  EXPECT_EQ(booted.exitCode, 0) << booted.err;
  // The device runs on after `start` returns, so it has to be stopped before its folder goes away.
  Corvdevice(fresh, {"stop"});
}

}  // namespace
}  // namespace corv::test
