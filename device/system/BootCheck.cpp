#include "device/system/BootCheck.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "device/system/DatabaseFile.h"
#include "device/system/PropertyVolume.h"
#include "device/system/RegistryFile.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

// The message stores' file carries no application id of its own; it is known by its
// tables, which `init` makes.
constexpr DatabaseFormat kMessageStoresHeader{0, 0, nullptr, "message store"};
constexpr const char* kMessageStoreTables[] = {"objects", "properties", "changes"};

Result<void> CheckRegistry(const fs::path& file) {
  auto opened = OpenRegistryFile(file);
  if (!opened) return Error{opened.ErrorMessage()};
  return {};
}

// Refuses a file that is not an SQLite database, is another program's (by its
// application id) or lacks the stores' tables, as an empty database does: the device
// would otherwise make its tables in it and boot without a single store.
Result<void> CheckMessageStores(const fs::path& file) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(file, error))) {
    return Error{"no message stores at " + file.string() + "; make the device anew with `corvdevice init`"};
  }
  if (auto header = CheckDatabaseHeader(file, kMessageStoresHeader); !header) return header;
  auto opened = SqliteDatabase::Open(file, false);
  if (!opened) return Error{opened.ErrorMessage()};
  auto tables = opened->Prepare("SELECT name FROM sqlite_schema WHERE type = 'table'");
  if (!tables) return Error{"cannot read " + file.string() + ": " + tables.ErrorMessage()};
  std::set<std::string> found;
  int step = SQLITE_ROW;
  while ((step = tables->Step()) == SQLITE_ROW) found.insert(tables->Text(0));
  if (step != SQLITE_DONE) return Error{"cannot read " + file.string() + ": " + opened->LastError()};
  for (const char* table : kMessageStoreTables) {
    if (found.count(table) == 0) {
      return Error{file.string() + " is not a message store file (an SQLite database without the " +
                   "stores' tables)"};
    }
  }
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

Result<void> CheckFilesForBoot(const DeviceRoot& root) {
  if (auto registry = CheckRegistry(root.RegistryFile()); !registry) return registry;
  if (auto stores = CheckMessageStores(root.MessagingFile()); !stores) return stores;
  for (const fs::path& volume : VolumeFiles(root.FsDir())) {
    if (auto checked = PropertyVolume::CheckFile(volume); !checked) return checked;
  }
  return {};
}

}  // namespace corv::device
