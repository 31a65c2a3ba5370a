// PropertyVolume: one mounted property-database volume, an SQLite file of the
// device's own format at the volume's path. It holds the databases (name, type, sort
// orders), their records with a sort key per sort order, and a change log from which
// every process learns of the changes of the others. Thread-safe; a process shares
// one object per volume file among its mounts and handles, and with it one
// connection whose statements are kept. Records are read from the file once and then
// served from memory until another connection commits to the volume.
//
// Deletes in a row are committed together: the first opens a write transaction that
// the next ones join, and the run's records are removed from the file, and the run
// committed, at the latest when this object is
// asked for anything but a seek, a read or another delete, when it closes, or
// kDeleteRunTime after the run began. Until then the process's own seeks and reads
// see the deletes, other connections the volume as it was before the run, and a
// killed process loses the run as a whole (docs/durability.md).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

  // Commits an open run of deletes.
  ~PropertyVolume();
  PropertyVolume(const PropertyVolume&) = delete;
  PropertyVolume& operator=(const PropertyVolume&) = delete;

  // The longest a run of deletes waits for its commit; a writer elsewhere waits no
  // longer for the volume.
  static constexpr std::chrono::milliseconds kDeleteRunTime{3};
  // Changes that time for the volumes opened after, so that a test can tell which
  // call ends a run from the timer doing so.
  static void SetDeleteRunTime(std::chrono::milliseconds time);
  // The device run folder whose bell this volume rings when it commits a run of
  // deletes; none rings before this is set.
  void RingBellIn(const std::filesystem::path& runDir);
  // Commits the open run of deletes now, if there is one.
  void EndDeleteRun();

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

  // How a handle moves: to the value-th record from the start or the end, by value
  // records from where it is, or to a record.
  enum class SeekKind { FromStart, FromEnd, Relative, ToRecord };
  // Moves a handle's position and gives the record there (0 when none). Every
  // handle's position on the volume is read and moved under the volume's lock.
  CEOID Seek(const DatabaseDescription& database, int sortOrder, RecordPosition& position,
             SeekKind kind, std::int64_t value);
  // Calls use with the properties of the record at a handle's position, under the
  // volume's lock, so that nothing is copied; gives that record, or 0 when none is
  // there (any more) and use is not called.
  template <typename Use>
  CEOID ReadAt(const DatabaseDescription& database, int sortOrder, const RecordPosition& position,
               Use&& use) {
    std::lock_guard lock(mutex);
    const std::vector<StoredProperty>* properties = PropertiesAt(database, sortOrder, position);
    if (properties == nullptr) return 0;
    use(*properties);
    return position.oid;
  }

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
  // Drops the changes the log keeps no longer.
  LONG PruneChanges();
  // With the lock held: commits the open run of deletes, if any.
  void EndDeleteRunLocked();
  // Removes the run's records from the file and logs their deletes.
  LONG DeleteRunRecords();
  // With the lock held: rolls the open run of deletes back.
  void GiveUpDeleteRunLocked();
  // Commits each run of deletes once its time is up.
  void RunTimer();
  // Where a seek lands: an order and an index in it.
  struct Landing {
    const RecordOrder* order = nullptr;
    std::size_t index = 0;
  };
  // The seeks, with the volume's lock held; none when they find no record.
  std::optional<Landing> SeekFirstLocked(const DatabaseDescription& database, int sortOrder,
                                         std::int64_t skip, bool fromEnd);
  std::optional<Landing> SeekFromLocked(const DatabaseDescription& database, int sortOrder,
                                        const RecordPosition& from, std::int64_t offset);
  std::optional<Landing> SeekRecordLocked(const DatabaseDescription& database, int sortOrder,
                                          CEOID record);
  static RecordPosition PlaceOf(const std::optional<Landing>& landing);
  // Forgets what is cached when another connection committed since the last look.
  void Refresh();
  // The database's records, read when not cached; none when they cannot be read.
  DatabaseRecords* Records(const DatabaseDescription& database);
  // The properties of the record at a handle's position, with the lock held; what the
  // position carries while its order is unchanged, else a lookup.
  const std::vector<StoredProperty>* PropertiesAt(const DatabaseDescription& database,
                                                  int sortOrder, const RecordPosition& position);

  std::filesystem::path file;
  // The opened file's device and inode.
  std::uint64_t fileDevice = 0;
  std::uint64_t fileInode = 0;
  std::string bellName;
  std::mutex mutex;
  SqliteDatabase database;
  ForeignCommits foreignCommits{database};
  std::unordered_map<CEOID, DatabaseRecords> cached;
  // The database last asked for, found again without a lookup; null when cached was
  // emptied since.
  CEOID lastDatabase = 0;
  DatabaseRecords* lastRecords = nullptr;
  std::filesystem::path bellRunDir;
  // The open run of deletes, and when it is committed at the latest.
  std::optional<SqliteTransaction> deleteRun;
  // The run's records, by database, in the order deleted.
  std::vector<std::pair<CEOID, CEOID>> deleteRunRecords;
  std::chrono::steady_clock::time_point deleteRunEnds;
  std::chrono::milliseconds deleteRunTime;
  std::condition_variable deleteRunTimer;
  bool closing = false;
  // Started with the first run of deletes. Last: it stops before the rest goes.
  std::thread timer;
};

}  // namespace corv::device
