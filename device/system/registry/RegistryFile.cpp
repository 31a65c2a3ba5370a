#include "device/system/registry/RegistryFile.h"

#include "device/system/sqlite/DatabaseFile.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// "CvRg" in the header's application id field marks the file as the device's registry.
constexpr std::uint32_t kApplicationId = 0x43765267;
constexpr std::int64_t kSchemaVersion = 1;

// Keys have a parent (none for a hive), and names as written (UTF-16LE) beside their
// lower-case form (UTF-16BE, so that comparing blobs compares code units). Ids are
// never reused, so a handle to a deleted key cannot come to name a new one.
constexpr const char* kSchema = R"sql(
BEGIN;
PRAGMA application_id = 1131827815;
PRAGMA user_version = 1;
CREATE TABLE keys (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  UNIQUE (parent, folded));
CREATE TABLE key_values (
  key INTEGER NOT NULL,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (key, folded)) WITHOUT ROWID;
INSERT INTO keys (id, parent, name, folded) VALUES (1, NULL, X'', X''), (2, NULL, X'', X''),
  (3, NULL, X'', X'');
COMMIT;
)sql";
static_assert(kApplicationId == 1131827815);

constexpr DatabaseFormat kRegistryFormat{kApplicationId, kSchemaVersion, kSchema, "registry"};

}  // namespace

Result<void> CreateRegistryFile(const fs::path& file) {
  return CreateDatabaseFile(file, kRegistryFormat);
}

Result<SqliteDatabase> OpenRegistryFile(const fs::path& file) {
  return OpenDatabaseFile(file, kRegistryFormat);
}

Result<SqliteDatabase> CreateRegistryInMemory() { return CreateDatabaseInMemory(kRegistryFormat); }

}  // namespace corv::device
