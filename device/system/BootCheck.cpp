#include "device/system/BootCheck.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "device/system/database/PropertyVolume.h"
#include "device/system/registry/RegistryFile.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// The message stores' file carries no application id of its own (one that does is
// another program's); it is known by its tables, which `init` makes.
constexpr const char* kMessageStoreTables[] = {"objects", "properties", "changes"};

Result<void> CheckRegistry(const fs::path& file) {
  auto opened = OpenRegistryFile(file);
  if (!opened) return Error{opened.ErrorMessage()};
  return {};
}

// The object store's volume files, in a stable order.
std::vector<fs::path> VolumeFiles(const fs::path& objectStore) {
  std::vector<fs::path> volumes;
  std::error_code error;
  for (fs::recursive_directory_iterator it(objectStore, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    if (EqualsIgnoreCase(ToUtf16(it->path().extension().string()), u".vol")) {
      volumes.push_back(it->path());
    }
  }
  std::sort(volumes.begin(), volumes.end());
  return volumes;
}

}  // namespace

Result<void> CheckMessageStores(SqliteDatabase& database, const fs::path& file) {
  std::string notOurs = file.string() + " is not a message store file";
  auto marked = database.Prepare("PRAGMA application_id");
  if (!marked) {
    // SQLite reads the header on the first statement: a file of random bytes ends here,
    // its message naming the file.
    return Error{marked.ErrorMessage()};
  }
  if (marked->Step() != SQLITE_ROW) return Error{notOurs + " (" + database.LastError() + ")"};
  if (marked->Int(0) != 0) return Error{notOurs + " (an SQLite database of another program)"};
  auto tables = database.Prepare("SELECT name FROM sqlite_schema WHERE type = 'table'");
  if (!tables) return Error{notOurs + " (" + tables.ErrorMessage() + ")"};
  std::set<std::string> found;
  int step = SQLITE_ROW;
  while ((step = tables->Step()) == SQLITE_ROW) found.insert(tables->Text(0));
  if (step != SQLITE_DONE) return Error{notOurs + " (" + database.LastError() + ")"};
  for (const char* table : kMessageStoreTables) {
    if (found.count(table) == 0)
      return Error{notOurs + " (an SQLite database without the stores' tables)"};
  }
  return {};
}

Result<void> CheckMessageStoresFile(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    return Error{"no message stores at " + file.string() +
                 "; make the device anew with `corvdevice init`"};
  }
  auto opened = SqliteDatabase::Open(file, false);
  if (!opened) return Error{opened.ErrorMessage()};
  return CheckMessageStores(*opened, file);
}

Result<void> CheckFilesForBoot(const DeviceRoot& root) {
  if (auto registry = CheckRegistry(root.RegistryFile()); !registry) return registry;
  if (auto stores = CheckMessageStoresFile(root.MessagingFile()); !stores) return stores;
  for (const fs::path& volume : VolumeFiles(root.FsDir())) {
    if (auto checked = PropertyVolume::CheckFile(volume); !checked) return checked;
  }
  return {};
}

}  // namespace corv::device
