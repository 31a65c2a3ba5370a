/*
 * Serves the registry calls from two SQLite tables, one of keys that name their parent and one of
 * values. A call normally takes the State's mutex, then lets Enter open the file if need be and
 * turn the handle into a key's row id, and only then runs statements against that id. Enter has to
 * come first, since the statements need an open database. A handle outlives its key when the key
 * is deleted, so calls also test that the row still exists. Failures of SQLite after opening come
 * back as kIoFailed.
 */
#include "device/system/registry/SqliteRegistry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "device/system/registry/RegistryFile.h"
#include "device/system/sqlite/Sqlite.h"
#include "text/TextBytes.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Names are kept as written, UTF-16LE: any code units, unpaired surrogates included.
// The form names are looked up and ordered by: lower case, UTF-16BE, so that SQLite's
// comparison of blobs orders them by code unit as CompareIgnoreCase does.
Bytes FoldedBytes(std::u16string_view name) {
  // The high byte goes first because blobs compare byte by byte. The letter z becomes 00 7A and
  // U+0101 becomes 01 01, which sorts after it; with the low byte first, 7A 00 would sort after 01
  // 01.
  Bytes bytes;
  bytes.reserve(name.size() * 2);
  for (char16_t c : name) {
    char16_t lower = ToLowerCase(c);
    bytes.push_back(static_cast<std::uint8_t>(lower >> 8));
    bytes.push_back(static_cast<std::uint8_t>(lower & 0xFF));
  }
  return bytes;
}

// Names are written by TextToBytes only, so their length is always even.
std::u16string NameFromBytes(const Bytes& bytes) { return BytesToText(bytes).value_or(u""); }

// The names of a key path; empty components (doubled, leading or trailing
// backslashes) name nothing.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
  // The names are views into path, so the text behind path must outlive them. The path "A\\B\"
  // gives A and B, and an empty path gives no names.
  std::vector<std::u16string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    // find gives npos after the last backslash; the smaller of it and the size makes the rest of
    // the path the last name. The step past end then ends the loop.
    std::size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The predefined roots map to fixed rows, so they work without an entry in the handle table and
// without being opened first.
std::optional<std::int64_t> HiveId(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return kClassesRootId;
  if (key == HKEY_CURRENT_USER) return kCurrentUserId;
  if (key == HKEY_LOCAL_MACHINE) return kLocalMachineId;
  return std::nullopt;
}

// Handles are numbered across the process, so that a handle of one registry object
// is unknown to every other, and far below the predefined roots' values.
std::atomic<std::uintptr_t> nextHandle{0x100};

constexpr LONG kIoFailed = ERROR_REGISTRY_IO_FAILED;

// Everything below one key, the key included.
constexpr const char* kSubtree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";

}  // namespace

// Every member is guarded by mutex; the connection is not safe across threads.
struct SqliteRegistry::State {
  std::mutex mutex;
  // The file to open on first use; empty when the registry was opened at once.
  std::filesystem::path file;
  // Closed until Open or InMemory moves a connection in, or EnsureOpen opens the file.
  SqliteDatabase database;
  // The reason for the latest failed open; empty after a successful one.
  std::string openError;
  // Handle value to key row id. An entry stays when its key is deleted and goes only when
  // RegCloseKey erases it.
  std::unordered_map<std::uintptr_t, std::int64_t> handles;

  // The caller must hold the mutex. After a failed open the database stays closed, so the next
  // call tries the file again and can succeed once the file is in order.
  bool EnsureOpen() {
    if (database.IsOpen()) return true;
    // With no file there is nothing to try, and openError keeps what InMemory may have put there.
    if (file.empty()) return false;
    auto opened = OpenRegistryFile(file);
    if (!opened) {
      openError = opened.ErrorMessage();
      return false;
    }
    database = std::move(*opened);
    openError.clear();
    return true;
  }

  // The key row behind a handle or a root, once the registry is open.
  LONG Enter(HKEY key, std::int64_t& id) {
    if (!EnsureOpen()) return ERROR_BADDB;
    if (auto hive = HiveId(key)) {
      id = *hive;
      return ERROR_SUCCESS;
    }
    // Finding the handle shows only that it was given out and not closed. Whether the key's row is
    // still there is for the caller to test.
    auto it = handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == handles.end()) return ERROR_INVALID_HANDLE;
    id = it->second;
    return ERROR_SUCCESS;
  }

  // A key opened twice gets two handles with the same id, and closing one leaves the other valid.
  HKEY NewHandle(std::int64_t id) {
    std::uintptr_t value = nextHandle.fetch_add(1);
    handles.emplace(value, id);
    return reinterpret_cast<HKEY>(value);
  }

  // ERROR_SUCCESS while the key exists, ERROR_KEY_DELETED once any process deleted it.
  LONG Exists(std::int64_t id) {
    // A row means the key is there and SQLITE_DONE means it is gone. Any other result is a failure
    // of the database, not an answer about the key.
    auto statement = database.Prepare("SELECT 1 FROM keys WHERE id = ?1");
    if (!statement) return kIoFailed;
    int step = statement->Bind(1, id).Step();
    if (step == SQLITE_ROW) return ERROR_SUCCESS;
    return step == SQLITE_DONE ? ERROR_KEY_DELETED : kIoFailed;
  }

  // Callers pass one variable as both parent and child. That works because parent is a copy, and
  // child is written only when a row is found, so after ERROR_FILE_NOT_FOUND the variable still
  // holds the parent.
  LONG FindChild(std::int64_t parent, std::u16string_view name, std::int64_t& child) {
    auto statement = database.Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!statement) return kIoFailed;
    int step = statement->Bind(1, parent).Bind(2, FoldedBytes(name)).Step();
    if (step == SQLITE_ROW) {
      child = statement->Int(0);
      return ERROR_SUCCESS;
    }
    return step == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : kIoFailed;
  }

  // The caller must know that no child has this name in any case: the table's UNIQUE (parent,
  // folded) makes a second insert fail, which is reported as kIoFailed.
  LONG AddChild(std::int64_t parent, std::u16string_view name, std::int64_t& child) {
    auto statement =
        database.Prepare("INSERT INTO keys (parent, name, folded) VALUES (?1, ?2, ?3)");
    if (!statement) return kIoFailed;
    if (!statement->Bind(1, parent).Bind(2, TextToBytes(name)).Bind(3, FoldedBytes(name)).Run()) {
      return kIoFailed;
    }
    child = database.LastInsertRowId();
    return ERROR_SUCCESS;
  }

  // The key at path below start.
  LONG Walk(std::int64_t start, LPCWSTR path, std::int64_t& id) {
    // Without this test an empty path would succeed on a deleted key, and a longer one would
    // report ERROR_FILE_NOT_FOUND instead of ERROR_KEY_DELETED.
    if (LONG exists = Exists(start); exists != ERROR_SUCCESS) return exists;
    id = start;
    for (std::u16string_view name : SplitPath(WideView(path))) {
      // Each name found moves id one level down. On failure id is left at the last key reached, so
      // callers use it only after ERROR_SUCCESS.
      if (LONG found = FindChild(id, name, id); found != ERROR_SUCCESS) return found;
    }
    return ERROR_SUCCESS;
  }
};

// Only remembers the path. An error in the file shows at the first call that needs the database.
SqliteRegistry::SqliteRegistry(std::filesystem::path file) : state(std::make_unique<State>()) {
  state->file = std::move(file);
}

SqliteRegistry::~SqliteRegistry() = default;

Result<void> SqliteRegistry::Create(const std::filesystem::path& file) {
  return CreateRegistryFile(file);
}

Result<std::unique_ptr<SqliteRegistry>> SqliteRegistry::Open(const std::filesystem::path& file) {
  auto database = OpenRegistryFile(file);
  if (!database) return Error{database.ErrorMessage()};
  // The empty path keeps EnsureOpen from ever opening a file for this object: it lives on the
  // connection moved in below.
  auto registry = std::make_unique<SqliteRegistry>(std::filesystem::path());
  registry->state->database = std::move(*database);
  return registry;
}

// Gives an object even when the database cannot be made. Its calls then fail with ERROR_BADDB, and
// OpenError tells why.
std::unique_ptr<SqliteRegistry> SqliteRegistry::InMemory() {
  auto registry = std::make_unique<SqliteRegistry>(std::filesystem::path());
  auto database = CreateRegistryInMemory();
  if (database) {
    registry->state->database = std::move(*database);
  } else {
    registry->state->openError = database.ErrorMessage();
  }
  return registry;
}

std::string SqliteRegistry::OpenError() {
  std::lock_guard lock(state->mutex);
  // Tries the open first, so that the answer is right even when no other call has been made yet.
  // The text is empty when the registry is open.
  state->EnsureOpen();
  return state->openError;
}

// An empty subKey gives a second handle to the same key. The result is set to null before anything
// can fail, so a failed call leaves no stale handle with the caller.
LONG SqliteRegistry::RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM /*access*/,
                                   PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  if (LONG walked = state->Walk(id, subKey, id); walked != ERROR_SUCCESS) return walked;
  *result = state->NewHandle(id);
  return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/,
                                     LPWSTR /*keyClass*/, DWORD /*options*/, REGSAM /*access*/,
                                     const SECURITY_ATTRIBUTES* /*security*/, PHKEY result,
                                     LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  // Lookups and inserts share one transaction, so what FindChild reports still holds when AddChild
  // inserts. It is declared after the lock and so ends before the mutex is released.
  SqliteTransaction transaction(state->database);
  if (!transaction.Begun()) return kIoFailed;
  if (LONG exists = state->Exists(id); exists != ERROR_SUCCESS) return exists;
  // Once one key of the path is new, every key after it is new as well.
  bool created = false;
  // For the path "A\B" with only A present, FindChild moves id to A, then finds no B and leaves id
  // there, and AddChild inserts B below A and moves id to it. The disposition is then
  // REG_CREATED_NEW_KEY.
  for (std::u16string_view name : SplitPath(WideView(subKey))) {
    LONG found = created ? ERROR_FILE_NOT_FOUND : state->FindChild(id, name, id);
    if (found == ERROR_FILE_NOT_FOUND) {
      found = state->AddChild(id, name, id);
      created = true;
    }
    if (found != ERROR_SUCCESS) return found;
  }
  // The handle is made only after the commit, so that no handle names a key that was not stored.
  if (!transaction.Commit()) return kIoFailed;
  *result = state->NewHandle(id);
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD /*reserved*/,
                                      LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // A buffer without its size is refused. A size without a buffer asks only for the length, and
  // with neither the call reports just the type or that the value exists.
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  // One statement tells a deleted key from a missing value.
  auto statement = state->database.Prepare(
      "SELECT v.type, v.data FROM keys k LEFT JOIN key_values v "
      "ON v.key = k.id AND v.folded = ?2 WHERE k.id = ?1");
  if (!statement) return kIoFailed;
  int step = statement->Bind(1, id).Bind(2, FoldedBytes(WideView(valueName))).Step();
  // The left join gives a row whenever the key exists, so no row at all means the key was deleted.
  if (step == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (step != SQLITE_ROW) return kIoFailed;
  // The type column is NOT NULL in the table, so a null here can only come from the join: the key
  // exists but has no such value.
  if (statement->IsNull(0)) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = static_cast<DWORD>(statement->Int(0));
  if (dataSize == nullptr) return ERROR_SUCCESS;
  Bytes bytes = statement->Blob(1);
  DWORD needed = static_cast<DWORD>(bytes.size());
  // For a value of 10 bytes and a buffer of 4, the size becomes 10 and no data is copied; the
  // caller can then retry with enough room. The type has been written by then.
  if (data != nullptr && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr) std::copy(bytes.begin(), bytes.end(), data);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG SqliteRegistry::RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                                    const BYTE* data, DWORD dataSize) {
  // Null data is accepted with size 0, as an empty value. The upper limit is there because SQLite
  // counts a blob's bytes in an int.
  if ((data == nullptr && dataSize != 0) || dataSize > INT_MAX) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  // One statement, so that the key cannot vanish between the test and the write. A
  // value written again keeps the spelling of its name from its first write.
  auto statement = state->database.Prepare(
      "INSERT INTO key_values (key, name, folded, type, data) "
      "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
      "ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!statement) return kIoFailed;
  std::u16string_view name = WideView(valueName);
  statement->Bind(1, id)
      .Bind(2, TextToBytes(name))
      .Bind(3, FoldedBytes(name))
      .Bind(4, static_cast<std::int64_t>(type))
      .Bind(5, std::span<const std::uint8_t>(data, dataSize));
  if (!statement->Run()) return kIoFailed;
  // An insert and an update both count as a change, even when the new data equals the old. No
  // change means that the EXISTS test found no key.
  return state->database.Changes() == 0 ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

LONG SqliteRegistry::RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  auto statement = state->database.Prepare("DELETE FROM key_values WHERE key = ?1 AND folded = ?2");
  if (!statement) return kIoFailed;
  if (!statement->Bind(1, id).Bind(2, FoldedBytes(WideView(valueName))).Run()) return kIoFailed;
  if (state->database.Changes() > 0) return ERROR_SUCCESS;
  // Nothing was deleted, either because the value is missing or because the whole key is gone;
  // Exists tells which.
  LONG exists = state->Exists(id);
  return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
}

LONG SqliteRegistry::RegCloseKey(HKEY key) {
  // The roots are not in the handle table. They are answered before the lock, and succeed even
  // when the registry cannot be opened.
  if (HiveId(key)) return ERROR_SUCCESS;
  std::lock_guard lock(state->mutex);
  if (!state->EnsureOpen()) return ERROR_BADDB;
  // The key's row is not looked at, so a handle to a deleted key can still be closed. Closing the
  // same handle twice gives ERROR_INVALID_HANDLE.
  return state->handles.erase(reinterpret_cast<std::uintptr_t>(key)) > 0 ? ERROR_SUCCESS
                                                                         : ERROR_INVALID_HANDLE;
}

LONG SqliteRegistry::RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                   LPDWORD /*reserved*/, LPWSTR keyClass, LPDWORD keyClassLength,
                                   FILETIME* lastWriteTime) {
  if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  // The index counts from 0 in folded order and is applied afresh on each call. With children a, b
  // and c, deleting a after reading index 0 moves b there, so index 1 gives c and b is skipped.
  auto statement = state->database.Prepare(
      "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  if (!statement) return kIoFailed;
  int step = statement->Bind(1, id).Bind(2, static_cast<std::int64_t>(index)).Step();
  if (step == SQLITE_DONE) {
    LONG exists = state->Exists(id);
    return exists == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : exists;
  }
  if (step != SQLITE_ROW) return kIoFailed;
  std::u16string found = NameFromBytes(statement->Blob(0));
  // The length coming in counts the terminating null and the length going out does not: a name of
  // 4 units needs 5 and reports 4. So the caller has to set the length again before each call. On
  // ERROR_MORE_DATA it is left as it was.
  if (found.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  std::copy(found.begin(), found.end(), name);
  name[found.size()] = 0;
  *nameLength = static_cast<DWORD>(found.size());
  // Keys have no class and no write time here.
  if (keyClassLength != nullptr) {
    if (keyClass != nullptr && *keyClassLength > 0) keyClass[0] = 0;
    *keyClassLength = 0;
  }
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

// Deletes the key with everything below it. An empty subKey names the key behind the handle
// itself. Handles to deleted keys stay in the table, and later calls through them find the row
// gone.
LONG SqliteRegistry::RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  SqliteTransaction transaction(state->database);
  if (!transaction.Begun()) return kIoFailed;
  std::int64_t target = 0;
  if (LONG walked = state->Walk(id, subKey, target); walked != ERROR_SUCCESS) return walked;
  // The hives' rows must stay, because HiveId maps the roots to these fixed ids. Walk ends on one
  // when a root is given with an empty path.
  if (target == kClassesRootId || target == kCurrentUserId || target == kLocalMachineId) {
    return ERROR_ACCESS_DENIED;
  }
  // Values go first because the tree is computed from the keys table. With the keys already gone,
  // the tree would hold only the target, and the values of its descendants would be left behind.
  for (const char* deletion :
       {"DELETE FROM key_values WHERE key IN tree", "DELETE FROM keys WHERE id IN tree"}) {
    auto statement = state->database.Prepare(std::string(kSubtree) + deletion);
    if (!statement || !statement->Bind(1, target).Run()) return kIoFailed;
  }
  if (!transaction.Commit()) return kIoFailed;
  return ERROR_SUCCESS;
}

LONG SqliteRegistry::EnumValues(HKEY key, std::vector<Value>& values) {
  values.clear();
  std::lock_guard lock(state->mutex);
  std::int64_t id = 0;
  if (LONG entered = state->Enter(key, id); entered != ERROR_SUCCESS) return entered;
  // A deleted key and a key without values both give no rows below, so the key is tested on its
  // own.
  if (LONG exists = state->Exists(id); exists != ERROR_SUCCESS) return exists;
  auto statement = state->database.Prepare(
      "SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY folded");
  if (!statement) return kIoFailed;
  statement->Bind(1, id);
  int step;
  while ((step = statement->Step()) == SQLITE_ROW) {
    values.push_back(Value{NameFromBytes(statement->Blob(0)), static_cast<DWORD>(statement->Int(1)),
                           statement->Blob(2)});
  }
  // The loop also ends on an error. The part read so far is dropped, so that the caller gets the
  // whole list or none.
  if (step != SQLITE_DONE) {
    values.clear();
    return kIoFailed;
  }
  return ERROR_SUCCESS;
}

}  // namespace corv::device
