/*
 * Keeps property databases and their records in one SQLite file, the volume, and lets callers walk
 * the records in a chosen sort order. Open checks the file and opens or creates it; later calls
 * lock the mutex and prepare their own statements. WriteRecord stores a record as one encoded blob
 * plus the sort keys computed from it, and the Seek methods order by those key columns. A place in
 * a walk is a plain RecordPosition, so no statement stays open between calls. Record writes and
 * deletions are also logged, for LastChange and ChangesAfter to read.
 */
#include "device/system/PropertyVolume.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "device/system/DatabaseFile.h"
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
static_assert(kApplicationId == 1131824194);

constexpr DatabaseFormat kVolumeFormat{kApplicationId, 1, kSchema, "database volume"};

// How many changes the log keeps for processes that look late.
constexpr std::int64_t kKeptChanges = 10000;

// The form under which names are compared and kept unique: "Notes" and "NOTES" both fold to
// "notes". The name as given is stored beside it.
std::string Folded(const std::u16string& name) { return ToUtf8(ToLowerCase(name)); }

// Ids 7 and 9 with flags 1 and 0 give "7:1,9:0". The place in the list matters: the order at index
// 0 belongs to column key0, index 1 to key1.
std::string FormatSortOrders(const std::vector<SORTORDERSPEC>& orders) {
  std::string text;
  for (const auto& order : orders) {
    if (!text.empty()) text += ",";
    text += std::to_string(order.propid) + ":" + std::to_string(order.dwFlags);
  }
  return text;
}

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

// Binds the key with the SQLite type that fits what it holds. A key that holds none of the four
// kinds becomes NULL, which the orders treat as unknown.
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

// The order of one database's records: by a sort key column, or by creation.
struct Order {
  bool byKey = false;
  std::string column;
  bool descending = false;
  bool unknownFirst = false;

  // 0 for the records that come first (known keys, unless unknown ones come first).
  std::string Rank() const {
    return unknownFirst ? "(" + column + " IS NOT NULL)" : "(" + column + " IS NULL)";
  }
  // The same number that the SQL of Rank gives for a row: with unknownFirst false, a known key has
  // rank 0 and an unknown one rank 1.
  int RankOf(bool unknownKey) const { return unknownKey != unknownFirst ? 1 : 0; }

  // Going backward flips every term, so the walk mirrors the forward one exactly, and oid at the
  // end settles equal keys. For column key1, descending, unknown keys last, forward is "(key1 IS
  // NULL) ASC, key1 DESC, oid ASC" and backward "(key1 IS NULL) DESC, key1 ASC, oid DESC".
  std::string By(bool forward) const {
    if (!byKey) return forward ? "oid ASC" : "oid DESC";
    bool keyDescending = descending == forward;
    return Rank() + (forward ? " ASC, " : " DESC, ") + column +
           (keyDescending ? " DESC, " : " ASC, ") + (forward ? "oid ASC" : "oid DESC");
  }

  // The records after (or before) a place, with the key bound as ?3 and oid as ?4.
  std::string Beyond(const RecordPosition& from, bool forward) const {
    // The condition has to agree with By term for term, or a walk would skip or repeat records.
    // For key0 ascending with unknown keys last, going forward from key 5 and oid 12, it accepts
    // rows of rank 1, rows of rank 0 with key0 > 5, and rows with key0 = 5 and oid > 12.
    const char* oidBeyond = forward ? "oid > ?4" : "oid < ?4";
    if (!byKey) return oidBeyond;
    int rank = RankOf(from.unknownKey);
    std::string keyBeyond;
    // In SQL a comparison with NULL is never true, so among unknown keys only the oid can tell
    // what lies ahead.
    if (from.unknownKey) {
      keyBeyond = oidBeyond;
    } else {
      bool smallerKeysAhead = descending == forward;
      keyBeyond = "(" + column + (smallerKeysAhead ? " < ?3" : " > ?3") + " OR (" + column +
                  " = ?3 AND " + oidBeyond + "))";
    }
    return "(" + Rank() + (forward ? " > " : " < ") + std::to_string(rank) + " OR (" + Rank() +
           " = " + std::to_string(rank) + " AND " + keyBeyond + "))";
  }
};

Order OrderOf(const DatabaseDescription& database, int sortOrder) {
  Order order;
  // An index outside the database's sort orders is no error: the default order by oid applies.
  if (sortOrder < 0 || sortOrder >= static_cast<int>(database.sortOrders.size())) return order;
  order.byKey = true;
  order.column = "key" + std::to_string(sortOrder);
  order.descending = (database.sortOrders[sortOrder].dwFlags & CEDB_SORT_DESCENDING) != 0;
  order.unknownFirst = (database.sortOrders[sortOrder].dwFlags & CEDB_SORT_UNKNOWNFIRST) != 0;
  return order;
}

// For the order by oid the literal NULL takes the column's place, so the result still has two
// columns and PositionOf can read column 1.
std::string KeyColumn(int sortOrder) {
  return sortOrder < 0 ? std::string("NULL") : "key" + std::to_string(sortOrder);
}

// Hashes the path text as it is given, so two spellings of one path give two names. "cedb-" and 16
// hexadecimal digits make 21 characters, which fit the buffer.
std::string BellNameOf(const fs::path& file) {
  // FNV-1a of the path: the same name in every process of the device.
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : file.string()) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "cedb-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

// Whether every page of the volume reads; SQLite's structural check, which reads the
// file once, finds damage that opening it, by its header alone, cannot.
Result<void> CheckPagesRead(SqliteDatabase& database) {
  // The argument 1 stops the check at the first problem. An intact file answers with the single
  // row "ok"; no row at all means the check itself failed.
  auto check = database.Prepare("PRAGMA quick_check(1)");
  if (!check) return Error{check.ErrorMessage()};
  if (check->Step() != SQLITE_ROW) return Error{database.LastError()};
  std::string found = check->Text(0);
  if (found == "ok") return {};
  std::replace(found.begin(), found.end(), '\n', ' ');  // told in one line
  return Error{"damaged pages: " + found};
}

}  // namespace

// On failure null comes back with the code in error; reason, when given, is filled only by the
// last two checks, the final opening and the reading of the pages.
std::shared_ptr<PropertyVolume> PropertyVolume::Open(const fs::path& file, DWORD creation,
                                                     DWORD& error, std::string* reason) {
  std::error_code ignored;
  if (!fs::is_directory(file.parent_path(), ignored)) {
    error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  bool exists = fs::exists(file, ignored);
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
    // The opened database is a temporary that is gone before the file is removed below.
    if (!OpenDatabaseFile(file, kVolumeFormat)) {
      error = ERROR_BAD_FORMAT;  // never overwrite what is not a volume
      return nullptr;
    }
    fs::remove(file, ignored);
    exists = false;
  }
  if (!exists) (void)CreateDatabaseFile(file, kVolumeFormat);  // a concurrent creator wins alike
  auto opened = OpenDatabaseFile(file, kVolumeFormat);
  if (!opened) {
    error = ERROR_BAD_FORMAT;
    if (reason != nullptr) *reason = opened.ErrorMessage();
    return nullptr;
  }
  if (auto read = CheckPagesRead(*opened); !read) {
    error = ERROR_FILE_CORRUPT;
    if (reason != nullptr) *reason = read.ErrorMessage();
    return nullptr;
  }
  error = ERROR_SUCCESS;
  return std::shared_ptr<PropertyVolume>(new PropertyVolume(file, std::move(*opened)));
}

Result<void> PropertyVolume::CheckFile(const fs::path& file) {
  std::error_code ignored;
  // An empty file passes, since Open likewise takes it for a volume not yet made. The pages are
  // not checked here as they are in Open.
  if (fs::is_regular_file(file, ignored) && fs::file_size(file, ignored) == 0) return {};
  auto opened = OpenDatabaseFile(file, kVolumeFormat);
  if (!opened) return Error{opened.ErrorMessage()};
  return {};
}

// this->file is the member; the parameter of the same name has already been moved from. The member
// file must therefore stay declared before bellName, as members are initialised in order of
// declaration.
PropertyVolume::PropertyVolume(fs::path file, SqliteDatabase database)
    : file(std::move(file)), bellName(BellNameOf(this->file)), database(std::move(database)) {}

// Returns ERROR_DUP_NAME when a database with the same folded name exists; the UNIQUE column backs
// the lookup. oid counts only with ERROR_SUCCESS, as it is set before the insert and the commit,
// which can still fail.
LONG PropertyVolume::CreateDatabase(const std::u16string& name, DWORD type,
                                    const std::vector<SORTORDERSPEC>& sortOrders, CEOID& oid) {
  std::lock_guard lock(mutex);
  SqliteTransaction transaction(database);
  if (!transaction.Begun()) return ERROR_GEN_FAILURE;
  auto existing = database.Prepare("SELECT oid FROM databases WHERE folded = ?1");
  if (!existing) return ERROR_GEN_FAILURE;
  existing->Bind(1, Folded(name));
  if (existing->Step() == SQLITE_ROW) return ERROR_DUP_NAME;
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

// A nonzero oid decides and name is then ignored; with oid 0 the folded name is looked up. A
// failed query looks the same as no match.
std::optional<DatabaseDescription> PropertyVolume::FindDatabase(CEOID oid, const std::u16string& name) {
  std::lock_guard lock(mutex);
  auto select = database.Prepare(oid != 0 ? "SELECT oid, name, type, sort_orders FROM databases WHERE oid = ?1"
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

std::vector<DatabaseDescription> PropertyVolume::Databases() {
  std::lock_guard lock(mutex);
  std::vector<DatabaseDescription> all;
  auto select = database.Prepare("SELECT oid, name, type, sort_orders FROM databases ORDER BY oid");
  if (!select) return all;
  while (select->Step() == SQLITE_ROW) {
    all.push_back({static_cast<CEOID>(select->Int(0)), ToUtf16(select->Text(1)),
                   static_cast<DWORD>(select->Int(2)), ParseSortOrders(select->Text(3))});
  }
  return all;
}

// Expects the oid in column 0. The key columns declare no type, so SQLite returns each key with
// the type BindKey gave it, and that type picks the case. For NULL, key and unknownKey keep their
// defaults.
RecordPosition PropertyVolume::PositionOf(SqliteStatement& row, int keyColumn) {
  RecordPosition position;
  position.oid = static_cast<CEOID>(row.Int(0));
  switch (row.Type(keyColumn)) {
    case SQLITE_INTEGER:
      position.key = row.Int(keyColumn);
      break;
    case SQLITE_FLOAT:
      position.key = row.Real(keyColumn);
      break;
    case SQLITE_TEXT:
      position.key = row.Text(keyColumn);
      break;
    case SQLITE_BLOB:
      position.key = row.Blob(keyColumn);
      break;
    default:
      return position;
  }
  position.unknownKey = false;
  return position;
}

// skip counts from the chosen end: with fromEnd, 0 is the last record and 2 the third from the
// end. When skip runs past the records, the result is an empty position.
RecordPosition PropertyVolume::SeekFirst(const DatabaseDescription& db, int sortOrder,
                                         std::int64_t skip, bool fromEnd) {
  std::lock_guard lock(mutex);
  Order order = OrderOf(db, sortOrder);
  auto select = database.Prepare("SELECT oid, " + KeyColumn(order.byKey ? sortOrder : -1) +
                                 " FROM records WHERE db = ?1 ORDER BY " + order.By(!fromEnd) +
                                 " LIMIT 1 OFFSET ?2");
  if (!select) return {};
  select->Bind(1, std::int64_t{db.oid}).Bind(2, skip);
  if (select->Step() != SQLITE_ROW) return {};
  return PositionOf(*select, 1);
}

// The starting place is compared by its stored key and oid, not looked up, so for a nonzero offset
// the walk goes on even if that record has since been deleted.
RecordPosition PropertyVolume::SeekFrom(const DatabaseDescription& db, int sortOrder,
                                        const RecordPosition& from, std::int64_t offset) {
  if (from.oid == 0) return {};
  // Offset 0 reads the record again. SeekRecord locks the mutex itself, so it is called before the
  // lock here.
  if (offset == 0) return SeekRecord(db, sortOrder, from.oid);
  std::lock_guard lock(mutex);
  Order order = OrderOf(db, sortOrder);
  bool forward = offset > 0;
  auto select = database.Prepare("SELECT oid, " + KeyColumn(order.byKey ? sortOrder : -1) +
                                 " FROM records WHERE db = ?1 AND " + order.Beyond(from, forward) +
                                 " ORDER BY " + order.By(forward) + " LIMIT 1 OFFSET ?2");
  if (!select) return {};
  // Beyond already leaves out the starting record, so one step is OFFSET 0: an offset of -3 walks
  // backward with OFFSET 2.
  select->Bind(1, std::int64_t{db.oid}).Bind(2, (forward ? offset : -offset) - 1);
  BindKey(*select, 3, from.key);
  select->Bind(4, std::int64_t{from.oid});
  if (select->Step() != SQLITE_ROW) return {};
  return PositionOf(*select, 1);
}

// sortOrder does not affect which record is found, only which key the position carries.
RecordPosition PropertyVolume::SeekRecord(const DatabaseDescription& db, int sortOrder, CEOID record) {
  std::lock_guard lock(mutex);
  Order order = OrderOf(db, sortOrder);
  auto select = database.Prepare("SELECT oid, " + KeyColumn(order.byKey ? sortOrder : -1) +
                                 " FROM records WHERE db = ?1 AND oid = ?2");
  if (!select) return {};
  select->Bind(1, std::int64_t{db.oid}).Bind(2, std::int64_t{record});
  if (select->Step() != SQLITE_ROW) return {};
  return PositionOf(*select, 1);
}

std::optional<std::vector<StoredProperty>> PropertyVolume::ReadRecord(const DatabaseDescription& db,
                                                                      CEOID record) {
  std::lock_guard lock(mutex);
  auto select = database.Prepare("SELECT properties FROM records WHERE db = ?1 AND oid = ?2");
  if (!select) return std::nullopt;
  select->Bind(1, std::int64_t{db.oid}).Bind(2, std::int64_t{record});
  if (select->Step() != SQLITE_ROW) return std::nullopt;
  return DecodeProperties(select->Blob(0));
}

// Adds a row to the change log and trims the log. It takes no lock and opens no transaction:
// WriteRecord and DeleteRecord call it with both in place, so that the log entry and the change
// commit together.
LONG PropertyVolume::Record(std::int64_t db, UINT type, CEOID oid) {
  auto insert = database.Prepare("INSERT INTO changes (db, type, oid) VALUES (?1, ?2, ?3)");
  if (!insert) return ERROR_GEN_FAILURE;
  insert->Bind(1, db).Bind(2, std::int64_t{type}).Bind(3, std::int64_t{oid});
  if (!insert->Run()) return ERROR_GEN_FAILURE;
  auto prune = database.Prepare("DELETE FROM changes WHERE sequence <= ?1");
  if (!prune) return ERROR_GEN_FAILURE;
  // With 10005 as the newest sequence, rows up to 5 go and 6 to 10005 stay; while the log is short
  // the limit is zero or below and nothing goes.
  prune->Bind(1, database.LastInsertRowId() - kKeptChanges);
  return prune->Run() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

// Creates a record when record is 0, otherwise merges the changes into the stored one. written is
// set only after the commit.
LONG PropertyVolume::WriteRecord(const DatabaseDescription& db, CEOID record,
                                 const std::vector<StoredProperty>& values,
                                 const std::vector<CEPROPID>& removed, CEOID& written) {
  std::lock_guard lock(mutex);
  SqliteTransaction transaction(database);
  if (!transaction.Begun()) return ERROR_GEN_FAILURE;
  std::vector<StoredProperty> properties;
  if (record != 0) {
    auto select = database.Prepare("SELECT properties FROM records WHERE db = ?1 AND oid = ?2");
    if (!select) return ERROR_GEN_FAILURE;
    select->Bind(1, std::int64_t{db.oid}).Bind(2, std::int64_t{record});
    if (select->Step() != SQLITE_ROW) return ERROR_INVALID_PARAMETER;
    auto decoded = DecodeProperties(select->Blob(0));
    if (!decoded) return ERROR_INVALID_DATA;
    properties = std::move(*decoded);
  }
  auto drop = [&](CEPROPID id) {
    std::erase_if(properties, [id](const StoredProperty& p) { return p.id == id; });
  };
  // Removals come before the new values, so a property named in both ends up with its new value;
  // if values names an id twice, the later one stays.
  for (CEPROPID id : removed) drop(id);
  for (const auto& value : values) {
    drop(value.id);
    properties.push_back(value);
  }
  std::vector<std::uint8_t> encoded = EncodeProperties(properties);
  if (encoded.size() > kMaxRecordBytes) return ERROR_INVALID_PARAMETER;

  CEOID oid = record;
  if (record == 0) {
    if (!database.Exec("INSERT INTO object_ids DEFAULT VALUES")) return ERROR_GEN_FAILURE;
    oid = static_cast<CEOID>(database.LastInsertRowId());
  }
  // oid is the primary key, so REPLACE swaps the whole row of an existing record; the key columns
  // are therefore computed anew from the merged properties.
  auto store = database.Prepare(
      "INSERT OR REPLACE INTO records (oid, db, properties, key0, key1, key2, key3) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!store) return ERROR_GEN_FAILURE;
  store->Bind(1, std::int64_t{oid}).Bind(2, std::int64_t{db.oid}).Bind(3, std::span<const std::uint8_t>(encoded));
  // Columns beyond the database's sort orders get an empty key. The index i is that of the sort
  // order, the same that OrderOf turns into a column name.
  for (int i = 0; i < 4; ++i) {
    SortKey key;
    if (i < static_cast<int>(db.sortOrders.size())) {
      const StoredProperty* found = nullptr;
      for (const auto& property : properties) {
        if (property.id == db.sortOrders[i].propid) found = &property;
      }
      key = SortKeyOf(found, db.sortOrders[i].dwFlags);
    }
    BindKey(*store, 4 + i, key);
  }
  if (!store->Run()) return ERROR_GEN_FAILURE;
  if (LONG logged = Record(db.oid, record == 0 ? DB_CEOID_CREATED : DB_CEOID_CHANGED, oid);
      logged != ERROR_SUCCESS) {
    return logged;
  }
  if (!transaction.Commit()) return ERROR_GEN_FAILURE;
  written = oid;
  return ERROR_SUCCESS;
}

LONG PropertyVolume::DeleteRecord(const DatabaseDescription& db, CEOID record) {
  std::lock_guard lock(mutex);
  SqliteTransaction transaction(database);
  if (!transaction.Begun()) return ERROR_GEN_FAILURE;
  auto remove = database.Prepare("DELETE FROM records WHERE db = ?1 AND oid = ?2");
  if (!remove) return ERROR_GEN_FAILURE;
  remove->Bind(1, std::int64_t{db.oid}).Bind(2, std::int64_t{record});
  if (!remove->Run()) return ERROR_GEN_FAILURE;
  // Changes has to be read before Record runs its own statements. Zero means that db holds no such
  // record.
  if (database.Changes() == 0) return ERROR_INVALID_PARAMETER;
  if (LONG logged = Record(db.oid, DB_CEOID_RECORD_DELETED, record); logged != ERROR_SUCCESS) {
    return logged;
  }
  return transaction.Commit() ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

DWORD PropertyVolume::CountRecords(const DatabaseDescription& db) {
  std::lock_guard lock(mutex);
  auto count = database.Prepare("SELECT count(*) FROM records WHERE db = ?1");
  if (!count) return 0;
  count->Bind(1, std::int64_t{db.oid});
  return count->Step() == SQLITE_ROW ? static_cast<DWORD>(count->Int(0)) : 0;
}

// max over an empty log is NULL, which coalesce turns into 0. Sequences start at 1, so
// ChangesAfter(0) returns all that the log holds.
std::int64_t PropertyVolume::LastChange() {
  std::lock_guard lock(mutex);
  auto last = database.Prepare("SELECT coalesce(max(sequence), 0) FROM changes");
  return last && last->Step() == SQLITE_ROW ? last->Int(0) : 0;
}

// A caller that passes the last sequence it saw gets what came later, oldest first. One that is
// more than kKeptChanges behind gets only the rows still kept.
std::vector<VolumeChange> PropertyVolume::ChangesAfter(std::int64_t sequence) {
  std::lock_guard lock(mutex);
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
