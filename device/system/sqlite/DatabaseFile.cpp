#include "device/system/sqlite/DatabaseFile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "base/UniqueResource.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// Where SQLite keeps the application id in its 100-byte file header, big-endian.
constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kApplicationIdOffset = 68;
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its NUL: 16 bytes

// A file opened read-only through SQLite's own file layer, without a connection.
class VfsFile {
 public:
  explicit VfsFile(const fs::path& file) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr) return;
    storage.resize((static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
                   sizeof(std::max_align_t));
    name = sqlite3_create_filename(file.c_str(), "", "", 0, nullptr);
    if (name == nullptr) return;
    int flags = 0;
    opened = vfs->xOpen(vfs, name, Handle(), SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) ==
             SQLITE_OK;
  }
  ~VfsFile() {
    // A failed open leaves no methods to close with.
    if (!storage.empty() && Handle()->pMethods != nullptr) Handle()->pMethods->xClose(Handle());
    sqlite3_free_filename(name);
  }
  VfsFile(const VfsFile&) = delete;
  VfsFile& operator=(const VfsFile&) = delete;

  // The open file; null when it did not open.
  sqlite3_file* Opened() { return opened ? Handle() : nullptr; }

 private:
  sqlite3_file* Handle() { return reinterpret_cast<sqlite3_file*>(storage.data()); }

  std::vector<std::max_align_t> storage;
  sqlite3_filename name = nullptr;
  bool opened = false;
};

// Whether the path names a regular file, which SQLite may then open.
Result<void> CheckIsFile(const fs::path& file, const DatabaseFormat& format) {
  std::error_code error;
  fs::file_status status = fs::status(file, error);
  if (!fs::exists(status)) return Error{std::string("no ") + format.what + " at " + file.string()};
  if (!fs::is_regular_file(status))
    return Error{file.string() + " is not a " + format.what + " file"};
  return {};
}

// Reads the header through a file SQLite opened and refuses one that is not an
// SQLite database's with our application id.
Result<void> CheckHeaderIn(sqlite3_file* handle, const fs::path& file,
                           const DatabaseFormat& format) {
  std::array<unsigned char, kHeaderSize> header{};
  if (handle == nullptr || handle->pMethods == nullptr ||
      handle->pMethods->xRead(handle, header.data(), static_cast<int>(header.size()), 0) !=
          SQLITE_OK) {
    return Error{"cannot read " + file.string() + ", or it is not a " + format.what + " file"};
  }
  if (std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) != 0) {
    return Error{file.string() + " is not a " + format.what + " file (not an SQLite database)"};
  }
  std::uint32_t id = 0;
  for (std::size_t i = 0; i < 4; ++i) id = (id << 8) | header[kApplicationIdOffset + i];
  if (id != format.applicationId) {
    return Error{file.string() + " is not a " + format.what +
                 " file (an SQLite database of another program)"};
  }
  return {};
}

// Removes a file under construction and whatever SQLite kept beside it.
class ScratchFile {
 public:
  explicit ScratchFile(std::string path) : path(std::move(path)) {}
  ~ScratchFile() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path; }

 private:
  std::string path;
};

}  // namespace

Result<void> CreateDatabaseFile(const fs::path& file, const DatabaseFormat& format) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(file, error))) {
    return Error{"cannot create " + file.string() + ": it exists"};
  }
  // Made under a scratch name and linked into place: no process of the device ever
  // opens a half-made file, and of two creators only one succeeds.
  std::string pattern = file.string() + ".XXXXXX";
  UniqueFd scratchFd(::mkstemp(pattern.data()));
  if (!scratchFd) return Error{"cannot create " + pattern + ": " + std::strerror(errno)};
  // Readable by every user of the device, as SQLite makes its files.
  ::fchmod(scratchFd.Get(), 0644);
  scratchFd.Reset();
  ScratchFile scratch(pattern);
  {
    auto database = SqliteDatabase::Open(scratch.Path(), false);
    if (!database) return Error{database.ErrorMessage()};
    if (auto made = database->Exec(format.schema); !made) return made;
    auto mode = database->Prepare("PRAGMA journal_mode = WAL");
    if (!mode) return Error{mode.ErrorMessage()};
    if (mode->Step() != SQLITE_ROW || mode->Text(0) != "wal") {
      return Error{"cannot switch " + scratch.Path() + " to write-ahead logging"};
    }
  }  // closing the only connection folds the log back into the file
  if (::link(scratch.Path().c_str(), file.c_str()) != 0) {
    int cause = errno;
    return Error{"cannot create " + file.string() + ": " +
                 (cause == EEXIST ? std::string("it exists") : std::strerror(cause))};
  }
  return {};
}

// Refuses, by reading its header only, a file that is not an SQLite database with
// our application id; SQLite itself would change a foreign file (journal recovery,
// mode changes) before we could tell. The header is read through SQLite's file
// layer: a descriptor of our own, once closed, would end every lock this process
// holds on the file, its open connections' included, and another process closing
// its last connection would then fold the log into the file and delete it under
// them, so that their commits went to a log nobody else reads.
Result<void> CheckDatabaseHeader(const fs::path& file, const DatabaseFormat& format) {
  if (auto isFile = CheckIsFile(file, format); !isFile) return isFile;
  return CheckHeaderIn(VfsFile(file).Opened(), file, format);
}

Result<void> CheckOpenDatabaseHeader(const SqliteDatabase& database, const DatabaseFormat& format) {
  const fs::path file = database.Name();
  sqlite3_file* handle = nullptr;
  if (sqlite3_file_control(database.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &handle) !=
      SQLITE_OK) {
    return Error{"cannot read " + file.string()};
  }
  return CheckHeaderIn(handle, file, format);
}

Result<SqliteDatabase> OpenDatabaseFile(const fs::path& file, const DatabaseFormat& format) {
  // The header is read through the connection's descriptor before SQLite reads
  // anything else: this process may have the file open already (a volume that two
  // programs of one process mount), and a descriptor of our own, once closed, would
  // drop the locks by which the other processes see that.
  if (auto isFile = CheckIsFile(file, format); !isFile) return Error{isFile.ErrorMessage()};
  auto database = SqliteDatabase::Open(file, false);
  if (!database) return database;
  if (auto checked = CheckOpenDatabaseHeader(*database, format); !checked) {
    return Error{checked.ErrorMessage()};
  }
  std::int64_t found = 0;
  {
    auto version = database->Prepare("PRAGMA user_version");
    if (!version) return Error{version.ErrorMessage()};
    if (version->Step() != SQLITE_ROW) return Error{database->LastError()};
    found = version->Int(0);
  }
  if (found != format.version) {
    return Error{file.string() + " is a " + format.what + " of version " + std::to_string(found) +
                 ", which this device cannot read (it reads version " +
                 std::to_string(format.version) + ")"};
  }
  if (auto chosen = database->ChooseDurability(); !chosen) return Error{chosen.ErrorMessage()};
  return database;
}

Result<SqliteDatabase> CreateDatabaseInMemory(const DatabaseFormat& format) {
  auto database = SqliteDatabase::Open(":memory:", true);
  if (!database) return database;
  if (auto made = database->Exec(format.schema); !made) return Error{made.ErrorMessage()};
  return database;
}

}  // namespace corv::device
