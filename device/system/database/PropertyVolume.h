// PropertyVolume: one mounted property-database volume, an SQLite file of the
// device's own format at the volume's path. It holds the databases (name, type, sort
// orders), their records with a sort key per sort order, and a change log from which
// every process learns of the changes of the others. Thread-safe; a process shares
// one object per volume file among its mounts and handles, and with it one
// connection whose statements are kept. Records are read from the file once and then
// served from memory until another connection commits to the volume.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/system/Export.h"
#include "device/system/database/ForeignCommits.h"
#include "device/system/database/RecordCache.h"
#include "device/system/database/RecordProperties.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

struct DatabaseDescription {
  CEOID oid = 0;
  std::u16string name;
  DWORD type = 0;
  std::vector<SORTORDERSPEC> sortOrders;
};

struct VolumeChange {
  std::int64_t sequence = 0;
  CEOID database = 0;
  UINT type = 0;
  CEOID oid = 0;
};

class CORV_SYSTEM_API PropertyVolume {
 public:
  // Opens the volume file, making it when creation allows (as CreateFileW's creation
  // values); gives a Win32 error code when it cannot, and in reason, when asked, why
  // in one line. A volume whose pages cannot all be read is not opened
  // (ERROR_FILE_CORRUPT), and stays as it is.
  static std::shared_ptr<PropertyVolume> Open(const std::filesystem::path& file, DWORD creation,
                                              DWORD& error, std::string* reason = nullptr);

  // Whether the file is a volume of the device's format that this device reads; the
  // file is left as it is. An empty file counts as a volume yet to be made.
  static Result<void> CheckFile(const std::filesystem::path& file);

  const std::filesystem::path& File() const { return file; }
  // The file at the path is still the one opened, and still a volume: kept volumes
  // are used again only then.
  bool StillItsFile();
  // For a volume whose file was replaced or removed under it: its connection closes
  // without writing its log into whatever is at the path now, and a log left beside
  // no file is removed, so that a new volume there starts empty.
  void Abandon();
  // The bell that rings after every change of this volume.
  const std::string& BellName() const { return bellName; }

  // ERROR_DUP_NAME when a database of the name exists.
  LONG CreateDatabase(const std::u16string& name, DWORD type,
                      const std::vector<SORTORDERSPEC>& sortOrders, CEOID& oid);
  std::optional<DatabaseDescription> FindDatabase(CEOID oid, const std::u16string& name);
  // Every database of the volume, in the order of creation.
  std::vector<DatabaseDescription> Databases();

  // sortOrder is an index into the database's sort orders, or -1 for the order of
  // creation. Each seek gives the place found (oid 0 when none).
  RecordPosition SeekFirst(const DatabaseDescription& database, int sortOrder, std::int64_t skip,
                           bool fromEnd);
  RecordPosition SeekFrom(const DatabaseDescription& database, int sortOrder,
                          const RecordPosition& from, std::int64_t offset);
  RecordPosition SeekRecord(const DatabaseDescription& database, int sortOrder, CEOID record);

  // The record's properties; none when it does not exist (any more) or is not a
  // record.
  std::shared_ptr<const std::vector<StoredProperty>> ReadRecord(const DatabaseDescription& database,
                                                                CEOID record);
  // Writes properties (CEDB_PROPDELETE ones removed) of a record, 0 for a new one.
  LONG WriteRecord(const DatabaseDescription& database, CEOID record,
                   const std::vector<StoredProperty>& values, const std::vector<CEPROPID>& removed,
                   CEOID& written);
  LONG DeleteRecord(const DatabaseDescription& database, CEOID record);
  DWORD CountRecords(const DatabaseDescription& database);

  // The newest change's sequence number; changes after a sequence number.
  std::int64_t LastChange();
  std::vector<VolumeChange> ChangesAfter(std::int64_t sequence);

 private:
  PropertyVolume(std::filesystem::path file, SqliteDatabase database);
  LONG Record(std::int64_t database, UINT type, CEOID oid);
  // Forgets what is cached when another connection committed since the last look.
  void Refresh();
  // The database's records, read when not cached; none when they cannot be read.
  DatabaseRecords* Records(const DatabaseDescription& database);

  std::filesystem::path file;
  // The opened file's device and inode.
  std::uint64_t fileDevice = 0;
  std::uint64_t fileInode = 0;
  std::string bellName;
  std::mutex mutex;
  SqliteDatabase database;
  ForeignCommits foreignCommits{database};
  std::unordered_map<CEOID, DatabaseRecords> cached;
};

}  // namespace corv::device
