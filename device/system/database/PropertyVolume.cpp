/*
 * Keeps a volume's databases and records in one SQLite file and answers seeks and reads from a
 * cache in memory, loaded one database at a time on first use. A write goes to the file first and
 * enters the cache once committed. Deletes work the other way round: they leave the cache at once
 * and are gathered in an open transaction, the delete run, which a timer thread or a later call
 * commits. Cached data is checked for commits of other connections before use and dropped after
 * one. The mutex guards the connection, the cache and the run; the helpers, among them those
 * ending in Locked, expect it to be held.
 */
#include "device/system/database/PropertyVolume.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "device/system/kernel/ChangeBell.h"
#include "device/system/sqlite/DatabaseFile.h"
#include "platform/Files.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// "CvDB" marks a property-database volume of the device.
constexpr std::uint32_t kApplicationId = 0x43764442;

// One sequence of object identifiers serves databases and records, as the platform's
// identifiers are unique in a volume. Each record keeps a sort key per sort order of
// its database. The change log keeps the recent changes for other processes.
constexpr const char* kSchema = R"sql(
BEGIN;
PRAGMA application_id = 1131824194;
PRAGMA user_version = 1;
CREATE TABLE object_ids (oid INTEGER PRIMARY KEY AUTOINCREMENT);
CREATE TABLE databases (
  oid INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  folded TEXT NOT NULL UNIQUE,
  type INTEGER NOT NULL,
  sort_orders TEXT NOT NULL);
CREATE TABLE records (
  oid INTEGER PRIMARY KEY,
  db INTEGER NOT NULL,
  properties BLOB NOT NULL,
  key0, key1, key2, key3);
CREATE INDEX records_by_db ON records (db, oid);
CREATE TABLE changes (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  db INTEGER NOT NULL,
  type INTEGER NOT NULL,
  oid INTEGER NOT NULL);
COMMIT;
)sql";
// The SQL text cannot use the constant, so this keeps the two spellings of the number together.
static_assert(kApplicationId == 1131824194);

// One description serves creating, opening and checking, so that they agree on what counts as a
// volume.
constexpr DatabaseFormat kVolumeFormat{kApplicationId, 1, kSchema, "database volume"};

// Each volume copies this when it is opened, so a change applies to volumes opened afterwards.
// Atomic because the setter and a constructor may run on different threads.
std::atomic<std::chrono::milliseconds> configuredDeleteRunTime{PropertyVolume::kDeleteRunTime};

// How many changes the log keeps for processes that look late.
constexpr std::int64_t kKeptChanges = 10000;

// The key for finding a database by name. As the folded column is unique, "Contacts" and
// "CONTACTS" cannot both exist in a volume.
std::string Folded(const std::u16string& name) { return ToUtf8(ToLowerCase(name)); }

// Orders on property 31 with flags 1 and property 5 with flags 0 become "31:1,5:0". An order's
// place in the list is also the number of its key column, so the sequence must survive being
// stored.
std::string FormatSortOrders(const std::vector<SORTORDERSPEC>& orders) {
  std::string text;
  for (const auto& order : orders) {
    if (!text.empty()) text += ",";
    text += std::to_string(order.propid) + ":" + std::to_string(order.dwFlags);
  }
  return text;
}

// The reverse of FormatSortOrders. Empty text gives no orders, and an item that is not two numbers
// is left out.
std::vector<SORTORDERSPEC> ParseSortOrders(const std::string& text) {
  std::vector<SORTORDERSPEC> orders;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    unsigned long property = 0, flags = 0;
    if (std::sscanf(item.c_str(), "%lu:%lu", &property, &flags) == 2) {
      orders.push_back({static_cast<CEPROPID>(property), static_cast<DWORD>(flags)});
    }
  }
  return orders;
}

// Each kind of key is bound as its own SQLite type, which lets PlaceOfColumn rebuild the same kind
// from the column's type. A key that holds nothing becomes NULL.
void BindKey(SqliteStatement& statement, int index, const SortKey& key) {
  if (auto* number = std::get_if<std::int64_t>(&key)) {
    statement.Bind(index, *number);
  } else if (auto* real = std::get_if<double>(&key)) {
    statement.Bind(index, *real);
  } else if (auto* text = std::get_if<std::string>(&key)) {
    statement.Bind(index, std::string_view(*text));
  } else if (auto* blob = std::get_if<std::vector<std::uint8_t>>(&key)) {
    statement.Bind(index, std::span<const std::uint8_t>(*blob));
  } else {
    statement.BindNull(index);
  }
}

OrderSpec SpecOf(const DatabaseDescription& database, int sortOrder) {
  OrderSpec spec;
  // An index outside the list, -1 included, gives the default spec, which stands for the order of
  // creation.
  if (sortOrder < 0 || sortOrder >= static_cast<int>(database.sortOrders.size())) return spec;
  spec.byKey = true;
  spec.descending = (database.sortOrders[sortOrder].dwFlags & CEDB_SORT_DESCENDING) != 0;
  spec.unknownFirst = (database.sortOrders[sortOrder].dwFlags & CEDB_SORT_UNKNOWNFIRST) != 0;
  return spec;
}

// The sort order a handle seeks in, -1 (creation) for one the database lacks.
int SortOrderOf(const DatabaseDescription& database, int sortOrder) {
  return SpecOf(database, sortOrder).byKey ? sortOrder : -1;
}

// The order a handle seeks in; sortOrder becomes -1 (creation) for one the database
// lacks.
RecordOrder& OrderOf(DatabaseRecords& records, const DatabaseDescription& database,
                     int& sortOrder) {
  OrderSpec spec = SpecOf(database, sortOrder);
  // Changed in the caller's variable as well, because SeekRecordLocked goes on to use the index
  // for the record's place.
  if (!spec.byKey) sortOrder = -1;
  return records.Order(sortOrder, spec);
}

// A sort key column's value as a place in its order.
RecordPosition PlaceOfColumn(CEOID oid, SqliteStatement& row, int column) {
  RecordPosition place;
  place.oid = oid;
  switch (row.Type(column)) {
    case SQLITE_INTEGER:
      place.key = row.Int(column);
      break;
    case SQLITE_FLOAT:
      place.key = row.Real(column);
      break;
    case SQLITE_TEXT:
      place.key = row.Text(column);
      break;
    case SQLITE_BLOB:
      place.key = row.Blob(column);
      break;
    // A NULL column: the key stays unset and marked unknown, and the record is sorted among those
    // without a value.
    default:
      return place;
  }
  place.unknownKey = false;
  return place;
}

// A bound key as SQLite stores it: a NaN becomes NULL.
RecordPosition PlaceOfKey(CEOID oid, const SortKey& key) {
  RecordPosition place;
  place.oid = oid;
  if (std::holds_alternative<std::monostate>(key)) return place;
  // Without this a record would stand in one place when WriteRecord puts it into the cache and in
  // another after a reload from the file.
  if (auto* real = std::get_if<double>(&key); real != nullptr && std::isnan(*real)) return place;
  place.key = key;
  place.unknownKey = false;
  return place;
}

std::string BellNameOf(const fs::path& file) {
  // FNV-1a of the path: the same name in every process of the device.
  std::uint64_t hash = 1469598103934665603ull;
  // The unsigned type matters: a signed char above 127 would be sign-extended and change the hash.
  // The product wraps at 64 bits, which is defined for unsigned numbers.
  for (unsigned char c : file.string()) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  // The prefix and 16 padded hex digits make 21 characters, whatever the length of the path.
  std::snprintf(name, sizeof name, "cedb-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

// Whether every page of the volume reads; SQLite's structural check, which reads the
// file once, finds damage that opening it, by its header alone, cannot.
Result<void> CheckPagesRead(SqliteDatabase& database) {
  // The argument makes the check stop at the first problem, which is enough to refuse the volume.
  auto check = database.Prepare("PRAGMA quick_check(1)");
  if (!check) return Error{check.ErrorMessage()};
  // No row means that the check itself could not run, unlike a row that reports damage.
  if (check->Step() != SQLITE_ROW) return Error{database.LastError()};
  std::string found = check->Text(0);
  if (found == "ok") return {};
  std::replace(found.begin(), found.end(), '\n', ' ');  // told in one line
  return Error{"damaged pages: " + found};
}

}  // namespace

// Settles the creation value first and opens second: the steps below keep exists up to date, and
// whatever is missing after them is created. A null return comes with error set, and reason is
// filled in just for failures to open or to read the pages.
std::shared_ptr<PropertyVolume> PropertyVolume::Open(const fs::path& file, DWORD creation,
                                                     DWORD& error, std::string* reason) {
  std::error_code ignored;
  if (!fs::is_directory(file.parent_path(), ignored)) {
    error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  bool exists = fs::exists(file, ignored);
  // From here on an empty file counts as missing, so CREATE_NEW succeeds on it and OPEN_EXISTING
  // answers ERROR_FILE_NOT_FOUND.
  if (exists && fs::is_regular_file(file, ignored) && fs::file_size(file, ignored) == 0) {
    // An empty file holds no volume yet; it becomes one.
    fs::remove(file, ignored);
    exists = false;
  }
  if (!exists && creation == OPEN_EXISTING) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  if (exists && creation == CREATE_NEW) {
    error = ERROR_FILE_EXISTS;
    return nullptr;
  }
  if (exists && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING)) {
    // The volume opened for this test is a temporary that closes at the end of the condition,
    // before the file is removed.
    if (!OpenDatabaseFile(file, kVolumeFormat)) {
      error = ERROR_BAD_FORMAT;  // never overwrite what is not a volume
      return nullptr;
    }
    fs::remove(file, ignored);
    exists = false;
  }
  // The result can be ignored because the opening that follows decides: it succeeds on a volume
  // made by either process and reports the error if there is none.
  if (!exists) (void)CreateDatabaseFile(file, kVolumeFormat);  // a concurrent creator wins alike
  auto opened = OpenDatabaseFile(file, kVolumeFormat);
  if (!opened) {
    // A file whose header is a volume's but that does not open is a damaged volume.
    error = CheckDatabaseHeader(file, kVolumeFormat) ? ERROR_FILE_CORRUPT : ERROR_BAD_FORMAT;
    if (reason != nullptr) *reason = opened.ErrorMessage();
    return nullptr;
  }
  // This runs at each opening and takes longer the larger the file is, which is one reason to keep
  // a volume open between uses.
  if (auto read = CheckPagesRead(*opened); !read) {
    error = ERROR_FILE_CORRUPT;
    if (reason != nullptr) *reason = read.ErrorMessage();
    return nullptr;
  }
  error = ERROR_SUCCESS;
  return std::shared_ptr<PropertyVolume>(new PropertyVolume(file, std::move(*opened)));
}

// Tells whether the file would open as a volume. An empty file passes, since Open can turn it into
// one. The pages are not read here, so a volume that passes may still be refused by Open as
// corrupt.
Result<void> PropertyVolume::CheckFile(const fs::path& file) {
  std::error_code ignored;
  if (fs::is_regular_file(file, ignored) && fs::file_size(file, ignored) == 0) return {};
  auto opened = OpenDatabaseFile(file, kVolumeFormat);
  if (!opened) return Error{opened.ErrorMessage()};
  return {};
}

// The bell's name is built from this->file, as the parameter has been moved from by then; the
// member must therefore be initialised before bellName.
PropertyVolume::PropertyVolume(fs::path file, SqliteDatabase database)
    : file(std::move(file)),
      bellName(BellNameOf(this->file)),
      database(std::move(database)),
      deleteRunTime(configuredDeleteRunTime.load()) {
  struct stat status {};
  // Remembered so that StillItsFile can tell this file from a later one at the same path.
  if (::stat(this->file.c_str(), &status) == 0) {
    fileDevice = status.st_dev;
    fileInode = status.st_ino;
  }
}

void PropertyVolume::SetDeleteRunTime(std::chrono::milliseconds time) {
  configuredDeleteRunTime = time;
}

// The run is committed while the connection is still open. The closing flag is set under the mutex
// so that the timer thread cannot miss it between its test and its wait, and the join comes after
// the lock is released, because that thread needs the mutex to leave its wait.
PropertyVolume::~PropertyVolume() {
  {
    std::lock_guard lock(mutex);
    EndDeleteRunLocked();
    closing = true;
  }
  deleteRunTimer.notify_all();
  // The thread exists only if a record was ever deleted through this volume.
  if (timer.joinable()) timer.join();
}

// Until a directory is set here, runs of deletes are committed without ringing.
void PropertyVolume::RingBellIn(const fs::path& runDir) {
  std::lock_guard lock(mutex);
  bellRunDir = runDir;
}

void PropertyVolume::EndDeleteRun() {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
}

// Works inside the run's open transaction and stops at the first failure; the caller then gives up
// the whole run, so no part of it is kept.
LONG PropertyVolume::DeleteRunRecords() {
  // Database by database, in one statement each: the changes logged in the order of
  // the deletes, and the records removed.
  std::vector<CEOID> databases;
  for (const auto& [db, oid] : deleteRunRecords) {
    if (std::find(databases.begin(), databases.end(), db) == databases.end())
      databases.push_back(db);
  }
  // Deletes of (7, 101), (9, 55) and (7, 102) give "[101,102]" for database 7 and then "[55]" for
  // database 9. Passing the identifiers as one JSON text keeps the statement the same for any
  // number of records.
  for (CEOID db : databases) {
    std::string oids = "[";
    for (const auto& [in, oid] : deleteRunRecords) {
      if (in != db) continue;
      if (oids.size() > 1) oids += ",";
      oids += std::to_string(oid);
    }
    oids += "]";
    // The key of json_each is the index in the array, so ordering by it numbers the changes as the
    // deletes came.
    auto log = database.Prepare(
        "INSERT INTO changes (db, type, oid) SELECT ?1, ?2, value FROM json_each(?3) ORDER BY key");
    if (!log) return ERROR_GEN_FAILURE;
    log->Bind(1, std::int64_t{db})
        .Bind(2, std::int64_t{DB_CEOID_RECORD_DELETED})
        .Bind(3, std::string_view(oids));
    if (!log->Run()) return ERROR_GEN_FAILURE;
    // The log row and the removal belong to the same transaction, so a watcher cannot be told of a
    // delete that was not stored.
    auto remove = database.Prepare(
        "DELETE FROM records WHERE db = ?1 AND oid IN (SELECT value FROM json_each(?2))");
    if (!remove) return ERROR_GEN_FAILURE;
    remove->Bind(1, std::int64_t{db}).Bind(2, std::string_view(oids));
    if (!remove->Run()) return ERROR_GEN_FAILURE;
  }
  return ERROR_SUCCESS;
}

// Does nothing when no run is open, so callers need not ask first. They call it before their own
// work because the run is an open transaction on this connection, and SQLite does not begin
// another inside it.
void PropertyVolume::EndDeleteRunLocked() {
  if (!deleteRun) return;
  // The steps stop at the first failure, so a run whose records or log could not be written is not
  // committed.
  bool committed =
      DeleteRunRecords() == ERROR_SUCCESS && PruneChanges() == ERROR_SUCCESS && deleteRun->Commit();
  deleteRunRecords.clear();
  if (!committed) {
    GiveUpDeleteRunLocked();
    return;
  }
  deleteRun.reset();
  // After the commit, so that the processes it wakes can already read the changes.
  if (!bellRunDir.empty()) RingChangeBell(bellRunDir, bellName);
}

void PropertyVolume::GiveUpDeleteRunLocked() {
  // Rolled back, if SQLite has not done so already; what this process remembers of
  // the run goes too, so that it sees the records that are still stored.
  deleteRun.reset();
  deleteRunRecords.clear();
  // Deleted records had already left the cache, so it has to be loaded again from the file.
  // lastRecords points into the cache and must be cleared with it.
  cached.clear();
  lastRecords = nullptr;
}

// The body of the timer thread. Without a run it sleeps until DeleteRecord or the destructor wakes
// it; with one it sleeps until the run's deadline. The mutex is released during the waits and held
// for everything else.
void PropertyVolume::RunTimer() {
  std::unique_lock lock(mutex);
  while (!closing) {
    if (!deleteRun) {
      deleteRunTimer.wait(lock);
    } else if (deleteRunTimer.wait_until(lock, deleteRunEnds) == std::cv_status::timeout ||
               std::chrono::steady_clock::now() >= deleteRunEnds) {
      EndDeleteRunLocked();
    }
  }
}

// Gives the volume up without storing anything more; pending deletes are rolled back.
void PropertyVolume::Abandon() {
  std::lock_guard lock(mutex);
  // Nothing is written into whatever stands at the path now.
  deleteRun.reset();
  // SQLite normally folds the log into the database when the last connection closes. That is
  // turned off here.
  sqlite3_db_config(database.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::error_code ignored;
  // With no file at the path, a leftover log could be taken for that of a volume created there
  // later. If a file does stand there, the log may be its own and is left alone.
  if (!fs::exists(file, ignored)) {
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix, ignored);
  }
}

bool PropertyVolume::StillItsFile() {
  // Looks at the path, not at the open connection. A file moved or created in its place has
  // another inode, since the old one cannot be reused while the connection holds it open.
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || status.st_dev != fileDevice ||
      status.st_ino != fileInode) {
    return false;
  }
  // The same file may have been overwritten in place with something else. It is
  // read through the volume's own connection: a descriptor opened and closed beside
  // it would drop this process's locks on the file, after which another process
  // closing the volume would take itself for its last user and remove the log that
  // this connection goes on writing to.
  std::lock_guard lock(mutex);
  return CheckOpenDatabaseHeader(database, kVolumeFormat).Ok();
}

// Returns ERROR_DUP_NAME if the name is taken, whatever its case. oid may already be set when an
// error comes back, so it counts only with ERROR_SUCCESS.
LONG PropertyVolume::CreateDatabase(const std::u16string& name, DWORD type,
                                    const std::vector<SORTORDERSPEC>& sortOrders, CEOID& oid) {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  SqliteTransaction transaction(database);
  if (!transaction.Begun()) return ERROR_GEN_FAILURE;
  auto existing = database.Prepare("SELECT oid FROM databases WHERE folded = ?1");
  if (!existing) return ERROR_GEN_FAILURE;
  existing->Bind(1, Folded(name));
  // This and the other early returns leave without a commit, and the transaction is rolled back as
  // it goes out of scope.
  if (existing->Step() == SQLITE_ROW) return ERROR_DUP_NAME;
  // An empty row is inserted just to draw the next number. In a new volume the first database gets
  // 1 and its first record 2.
  if (!database.Exec("INSERT INTO object_ids DEFAULT VALUES")) return ERROR_GEN_FAILURE;
  oid = static_cast<CEOID>(database.LastInsertRowId());
  auto insert = database.Prepare(
      "INSERT INTO databases (oid, name, folded, type, sort_orders) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!insert) return ERROR_GEN_FAILURE;
  insert->Bind(1, std::int64_t{oid})
      .Bind(2, ToUtf8(name))
      .Bind(3, Folded(name))
      .Bind(4, std::int64_t{type})
      .Bind(5, FormatSortOrders(sortOrders));
  if (!insert->Run() || !transaction.Commit()) return ERROR_GEN_FAILURE;
  return ERROR_SUCCESS;
}

// Looks by identifier unless it is 0, and then by name without regard to case. A failed query
// gives the same empty result as a database that does not exist.
std::optional<DatabaseDescription> PropertyVolume::FindDatabase(CEOID oid,
                                                                const std::u16string& name) {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  // The parameters are numbered ?1 and ?2 in the two statements, and the binding below has to
  // follow the same choice.
  auto select = database.Prepare(
      oid != 0 ? "SELECT oid, name, type, sort_orders FROM databases WHERE oid = ?1"
               : "SELECT oid, name, type, sort_orders FROM databases WHERE folded = ?2");
  if (!select) return std::nullopt;
  if (oid != 0) {
    select->Bind(1, std::int64_t{oid});
  } else {
    select->Bind(2, Folded(name));
  }
  if (select->Step() != SQLITE_ROW) return std::nullopt;
  return DatabaseDescription{static_cast<CEOID>(select->Int(0)), ToUtf16(select->Text(1)),
                             static_cast<DWORD>(select->Int(2)), ParseSortOrders(select->Text(3))};
}

// Sorting by identifier lists the databases in the order they were created.
std::vector<DatabaseDescription> PropertyVolume::Databases() {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  std::vector<DatabaseDescription> all;
  auto select = database.Prepare("SELECT oid, name, type, sort_orders FROM databases ORDER BY oid");
  if (!select) return all;
  while (select->Step() == SQLITE_ROW) {
    all.push_back({static_cast<CEOID>(select->Int(0)), ToUtf16(select->Text(1)),
                   static_cast<DWORD>(select->Int(2)), ParseSortOrders(select->Text(3))});
  }
  return all;
}

// Commits of this connection do not count as changes here. The check covers the whole file and
// does not tell which database was touched, so all cached databases go, and with them any pointer
// that Records returned earlier.
void PropertyVolume::Refresh() {
  if (!foreignCommits.Changed()) return;
  cached.clear();
  lastRecords = nullptr;
}

// Returns the cached records of the database, loading them if needed, or null if they cannot be
// read. The pointer is good while the mutex is held and no later Refresh drops the cache.
DatabaseRecords* PropertyVolume::Records(const DatabaseDescription& db) {
  Refresh();
  // A scan asks for the same database again and again, and this spares it the search.
  if (lastRecords != nullptr && lastDatabase == db.oid) return lastRecords;
  auto found = cached.find(db.oid);
  if (found != cached.end()) {
    lastDatabase = db.oid;
    lastRecords = &found->second;
    return lastRecords;
  }
  // One query loads the whole database; seeks and reads after that run no query on the records.
  auto select =
      database.Prepare("SELECT oid, properties, key0, key1, key2, key3 FROM records WHERE db = ?1");
  if (!select) return nullptr;
  select->Bind(1, std::int64_t{db.oid});
  DatabaseRecords records;
  int step;
  while ((step = select->Step()) == SQLITE_ROW) {
    auto oid = static_cast<CEOID>(select->Int(0));
    CachedRecord record;
    // A record whose properties cannot be decoded keeps its place and can be sought, but has no
    // properties to read.
    if (auto decoded = DecodeProperties(select->Blob(1))) {
      record.properties = std::make_shared<const std::vector<StoredProperty>>(std::move(*decoded));
    }
    for (int i = 0; i < CEDB_MAXSORTORDER; ++i)
      record.places[i] = PlaceOfColumn(oid, *select, 2 + i);
    records.Put(oid, std::move(record));
  }
  // A load that broke off is not cached, as the records it missed would look deleted.
  if (step != SQLITE_DONE) return nullptr;
  lastDatabase = db.oid;
  lastRecords = &cached.emplace(db.oid, std::move(records)).first->second;
  return lastRecords;
}

// Null when the position names no record, when the record is gone and when it has no readable
// properties. The pointer leads into the cache and must not be used after the lock is released.
const std::vector<StoredProperty>* PropertyVolume::PropertiesAt(const DatabaseDescription& db,
                                                                int sortOrder,
                                                                const RecordPosition& position) {
  if (position.oid == 0) return nullptr;
  DatabaseRecords* records = Records(db);
  if (records == nullptr) return nullptr;
  const RecordOrder* order = records->MadeOrder(SortOrderOf(db, sortOrder));
  // If the order is already built and still has this position, the properties kept with the
  // position are current and no lookup is needed. Otherwise the record is found by its identifier.
  if (order != nullptr && order->Holds(position)) return position.properties;
  const CachedRecord* found = records->Find(position.oid);
  return found != nullptr ? found->properties.get() : nullptr;
}

// No landing becomes an empty position, whose identifier 0 means no record.
RecordPosition PropertyVolume::PlaceOf(const std::optional<Landing>& landing) {
  return landing ? landing->order->At(landing->index) : RecordPosition{};
}

// This method and the next two return a new position; Seek runs the same searches but moves the
// caller's own.
RecordPosition PropertyVolume::SeekFirst(const DatabaseDescription& db, int sortOrder,
                                         std::int64_t skip, bool fromEnd) {
  std::lock_guard lock(mutex);
  return PlaceOf(SeekFirstLocked(db, sortOrder, skip, fromEnd));
}

RecordPosition PropertyVolume::SeekFrom(const DatabaseDescription& db, int sortOrder,
                                        const RecordPosition& from, std::int64_t offset) {
  std::lock_guard lock(mutex);
  return PlaceOf(SeekFromLocked(db, sortOrder, from, offset));
}

RecordPosition PropertyVolume::SeekRecord(const DatabaseDescription& db, int sortOrder,
                                          CEOID record) {
  std::lock_guard lock(mutex);
  return PlaceOf(SeekRecordLocked(db, sortOrder, record));
}

// Returns the record's identifier, or 0 when there is none. The landing points into a cached
// order, so it is found and used under one lock.
CEOID PropertyVolume::Seek(const DatabaseDescription& db, int sortOrder, RecordPosition& position,
                           SeekKind kind, std::int64_t value) {
  std::lock_guard lock(mutex);
  std::optional<Landing> landing;
  switch (kind) {
    case SeekKind::FromStart:
      landing = SeekFirstLocked(db, sortOrder, value, false);
      break;
    case SeekKind::FromEnd:
      landing = SeekFirstLocked(db, sortOrder, value, true);
      break;
    case SeekKind::Relative:
      landing = SeekFromLocked(db, sortOrder, position, value);
      break;
    case SeekKind::ToRecord:
      landing = SeekRecordLocked(db, sortOrder, static_cast<CEOID>(value));
      break;
  }
  if (!landing) {
    // After a miss a relative seek fails too, until a seek from either end or to a record
    // succeeds.
    position = {};
    return 0;
  }
  // The handle's place is changed where it is: a step of a scan copies no key.
  landing->order->PlaceAt(landing->index, position);
  return position.oid;
}

std::optional<PropertyVolume::Landing> PropertyVolume::SeekFirstLocked(
    const DatabaseDescription& db, int sortOrder, std::int64_t skip, bool fromEnd) {
  DatabaseRecords* records = Records(db);
  if (records == nullptr || skip < 0) return std::nullopt;
  const RecordOrder& order = OrderOf(*records, db, sortOrder);
  auto count = static_cast<std::int64_t>(order.Size());
  if (skip >= count) return std::nullopt;
  // Among 5 records counted from the end, skip 0 gives index 4 and skip 4 gives index 0; skip 5
  // was turned down above.
  return Landing{&order, static_cast<std::size_t>(fromEnd ? count - 1 - skip : skip)};
}

// Steps from a position that may be out of date: its record can have been deleted, or its key
// changed, since the position was taken.
std::optional<PropertyVolume::Landing> PropertyVolume::SeekFromLocked(const DatabaseDescription& db,
                                                                      int sortOrder,
                                                                      const RecordPosition& from,
                                                                      std::int64_t offset) {
  if (from.oid == 0) return std::nullopt;
  // An offset of 0 looks for the record itself, so it is found where it stands now even if its key
  // has changed, and not found if it was deleted.
  if (offset == 0) return SeekRecordLocked(db, sortOrder, from.oid);
  DatabaseRecords* records = Records(db);
  if (records == nullptr) return std::nullopt;
  const RecordOrder& order = OrderOf(*records, db, sortOrder);
  // The records beyond the place, whether or not it is still there.
  std::optional<std::size_t> at = order.IndexOf(from);
  auto count = static_cast<std::int64_t>(order.Size());
  std::int64_t target = 0;
  // With A, B, C, D and the place on B, an offset of 1 gives 1 + 1 + 1 - 1 = 2, which is C. If B
  // has been deleted, one record comes before its place, so the result is 1 + 1 - 1 = 1, again C.
  // A scan that deletes as it goes therefore skips nothing.
  if (offset > 0) {
    target =
        (at ? static_cast<std::int64_t>(*at) + 1 : static_cast<std::int64_t>(order.After(from))) +
        offset - 1;
  } else {
    // Backwards from B, an offset of -1 gives 1 - 1 = 0, which is A, whether B is still there or
    // not.
    target =
        (at ? static_cast<std::int64_t>(*at) : static_cast<std::int64_t>(order.NotBefore(from))) +
        offset;
  }
  if (target < 0 || target >= count) return std::nullopt;
  return Landing{&order, static_cast<std::size_t>(target)};
}

std::optional<PropertyVolume::Landing> PropertyVolume::SeekRecordLocked(
    const DatabaseDescription& db, int sortOrder, CEOID record) {
  DatabaseRecords* records = Records(db);
  // An unknown record ends the seek before any order is asked for.
  if (records == nullptr || records->Find(record) == nullptr) return std::nullopt;
  const RecordOrder& order = OrderOf(*records, db, sortOrder);
  // The place is taken from the cached record, so its present key is searched for and not one the
  // caller remembers.
  std::optional<std::size_t> at = order.IndexOf(records->PlaceOf(record, sortOrder));
  if (!at) return std::nullopt;
  return Landing{&order, *at};
}

// The shared pointer lets the caller go on reading after the lock is released, even if the record
// is replaced or the cache dropped meanwhile.
std::shared_ptr<const std::vector<StoredProperty>> PropertyVolume::ReadRecord(
    const DatabaseDescription& db, CEOID record) {
  std::lock_guard lock(mutex);
  DatabaseRecords* records = Records(db);
  const CachedRecord* found = records != nullptr ? records->Find(record) : nullptr;
  return found != nullptr ? found->properties : nullptr;
}

// Adds a row to the change log. It belongs inside the transaction that changes the record, so that
// both are stored or neither is.
LONG PropertyVolume::Record(std::int64_t db, UINT type, CEOID oid) {
  auto insert = database.Prepare("INSERT INTO changes (db, type, oid) VALUES (?1, ?2, ?3)");
  if (!insert) return ERROR_GEN_FAILURE;
  insert->Bind(1, db).Bind(2, std::int64_t{type}).Bind(3, std::int64_t{oid});
  return insert->Run() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// Keeps the newest kKeptChanges numbers for the whole volume: with 25000 as the highest, rows up
// to 15000 go. On an empty log the maximum is NULL, the comparison matches nothing and no row is
// deleted.
LONG PropertyVolume::PruneChanges() {
  auto prune = database.Prepare(
      "DELETE FROM changes WHERE sequence <= (SELECT max(sequence) FROM changes) - ?1");
  if (!prune) return ERROR_GEN_FAILURE;
  prune->Bind(1, kKeptChanges);
  return prune->Run() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// Creates a record when record is 0; otherwise it merges the values into the stored ones, and
// properties not mentioned stay as they are. Record, change row and pruning are one transaction,
// and the cache is touched after its commit, so a failed write changes neither.
LONG PropertyVolume::WriteRecord(const DatabaseDescription& db, CEOID record,
                                 const std::vector<StoredProperty>& values,
                                 const std::vector<CEPROPID>& removed, CEOID& written) {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  SqliteTransaction transaction(database);
  if (!transaction.Begun()) return ERROR_GEN_FAILURE;
  std::vector<StoredProperty> properties;
  if (record != 0) {
    // Read from the file inside the transaction and not from the cache, which may lag behind
    // another connection's commit.
    auto select = database.Prepare("SELECT properties FROM records WHERE db = ?1 AND oid = ?2");
    if (!select) return ERROR_GEN_FAILURE;
    select->Bind(1, std::int64_t{db.oid}).Bind(2, std::int64_t{record});
    // A record of another database in the same volume is not found either, as both identifiers
    // must match.
    if (select->Step() != SQLITE_ROW) return ERROR_INVALID_PARAMETER;
    auto decoded = DecodeProperties(select->Blob(0));
    if (!decoded) return ERROR_INVALID_DATA;
    properties = std::move(*decoded);
  }
  auto drop = [&](CEPROPID id) {
    std::erase_if(properties, [id](const StoredProperty& p) { return p.id == id; });
  };
  // Removals come first, so a property that is both removed and given a value ends up stored.
  for (CEPROPID id : removed) drop(id);
  for (const auto& value : values) {
    // Dropping the old value first keeps a property from appearing twice. If values names one
    // twice the later wins, and a changed property moves to the end: updating A in A, B, C gives
    // B, C, A.
    drop(value.id);
    properties.push_back(value);
  }
  std::vector<std::uint8_t> encoded = EncodeProperties(properties);
  // Measured after the merge, so a small update can be refused when the record as a whole would
  // grow too large.
  if (encoded.size() > kMaxRecordBytes) return ERROR_INVALID_PARAMETER;

  CEOID oid = record;
  if (record == 0) {
    if (!database.Exec("INSERT INTO object_ids DEFAULT VALUES")) return ERROR_GEN_FAILURE;
    oid = static_cast<CEOID>(database.LastInsertRowId());
  }
  // The same statement stores new and changed records. It rewrites the whole row, which is why all
  // key columns are bound again below.
  auto store = database.Prepare(
      "INSERT OR REPLACE INTO records (oid, db, properties, key0, key1, key2, key3) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!store) return ERROR_GEN_FAILURE;
  store->Bind(1, std::int64_t{oid})
      .Bind(2, std::int64_t{db.oid})
      .Bind(3, std::span<const std::uint8_t>(encoded));
  CachedRecord cachedRecord;
  // Columns beyond the database's sort orders get an empty key, stored as NULL. key0 is parameter
  // 4, hence the offset.
  for (int i = 0; i < CEDB_MAXSORTORDER; ++i) {
    SortKey key;
    if (i < static_cast<int>(db.sortOrders.size())) {
      const StoredProperty* found = nullptr;
      for (const auto& property : properties) {
        if (property.id == db.sortOrders[i].propid) found = &property;
      }
      key = SortKeyOf(found, db.sortOrders[i].dwFlags);
    }
    BindKey(*store, 4 + i, key);
    // Built from the key just bound, so that the cached place agrees with what a reload would read
    // from the columns.
    cachedRecord.places[i] = PlaceOfKey(oid, key);
  }
  if (!store->Run()) return ERROR_GEN_FAILURE;
  if (LONG logged = Record(db.oid, record == 0 ? DB_CEOID_CREATED : DB_CEOID_CHANGED, oid);
      logged != ERROR_SUCCESS) {
    return logged;
  }
  if (LONG pruned = PruneChanges(); pruned != ERROR_SUCCESS) return pruned;
  if (!transaction.Commit()) return ERROR_GEN_FAILURE;
  // A database that is not cached is left so; the next use loads it whole, with this record in it.
  if (auto records = cached.find(db.oid); records != cached.end()) {
    cachedRecord.properties =
        std::make_shared<const std::vector<StoredProperty>>(std::move(properties));
    records->second.Put(oid, std::move(cachedRecord));
  }
  Refresh();  // what another connection committed meanwhile is not in the cache
  written = oid;
  return ERROR_SUCCESS;
}

// Takes the record out of the cache at once and leaves the file to the run. A record deleted twice
// is not found the second time and gives ERROR_INVALID_PARAMETER, so the run lists it once.
LONG PropertyVolume::DeleteRecord(const DatabaseDescription& db, CEOID record) {
  std::lock_guard lock(mutex);
  if (!deleteRun) {
    deleteRun.emplace(database);
    if (!deleteRun->Begun()) {
      deleteRun.reset();
      return ERROR_GEN_FAILURE;
    }
    // Set when the run starts and not moved by later deletes, so a steady stream of them cannot
    // hold the write lock without end.
    deleteRunEnds = std::chrono::steady_clock::now() + deleteRunTime;
    if (!timer.joinable()) timer = std::thread([this] { RunTimer(); });
    // The timer thread may be sleeping without a deadline and has to learn of this one.
    deleteRunTimer.notify_all();
  }
  // The run holds the volume's write lock: what the cache holds now (refreshed after
  // the lock was taken) is what the file holds, and the run's records are deleted
  // from the file together when it is committed.
  DatabaseRecords* records = Records(db);
  if (records == nullptr) return ERROR_GEN_FAILURE;
  if (records->Find(record) == nullptr) return ERROR_INVALID_PARAMETER;
  records->Remove(record);
  deleteRunRecords.push_back({db.oid, record});
  return ERROR_SUCCESS;
}

// Commits pending deletes and then counts the cached records. The result is 0 for an empty
// database and also when the records cannot be read.
DWORD PropertyVolume::CountRecords(const DatabaseDescription& db) {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  DatabaseRecords* records = Records(db);
  return records != nullptr ? static_cast<DWORD>(records->Count()) : 0;
}

// Ending the run first puts pending deletes below the number returned, so a watcher that starts
// from it is not told of them. An empty log gives 0, which lies below the first sequence number.
std::int64_t PropertyVolume::LastChange() {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  auto last = database.Prepare("SELECT coalesce(max(sequence), 0) FROM changes");
  return last && last->Step() == SQLITE_ROW ? last->Int(0) : 0;
}

// Returns the changes above the given number in rising order, so the last one is where the caller
// continues. Pending deletes are committed first and so included. A caller further behind than
// kKeptChanges gets what the log still holds.
std::vector<VolumeChange> PropertyVolume::ChangesAfter(std::int64_t sequence) {
  std::lock_guard lock(mutex);
  EndDeleteRunLocked();
  std::vector<VolumeChange> changes;
  auto select = database.Prepare(
      "SELECT sequence, db, type, oid FROM changes WHERE sequence > ?1 ORDER BY sequence");
  if (!select) return changes;
  select->Bind(1, sequence);
  while (select->Step() == SQLITE_ROW) {
    changes.push_back({select->Int(0), static_cast<CEOID>(select->Int(1)),
                       static_cast<UINT>(select->Int(2)), static_cast<CEOID>(select->Int(3))});
  }
  return changes;
}

}  // namespace corv::device
