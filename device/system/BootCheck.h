// The files a device cannot boot without, checked before the boot touches anything:
// the registry, the message stores and every property-database volume of the object
// store (a file named *.vol). A file that is missing, damaged or another program's is
// named with the reason, and the device stays exactly as it was; a boot that went on
// would run without its services or lose its SMS, while saying that it had started.
#pragma once

#include <filesystem>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

// Nothing when the device's files can be opened; else one line naming the first file
// that cannot, and why.
CORV_SYSTEM_API Result<void> CheckFilesForBoot(const DeviceRoot& root);

// Whether the file holds the device's message stores: a missing, damaged, empty or
// foreign file is refused before anything would give it the stores' tables. It is
// read through SQLite only, never opened beside it: closing another descriptor of
// the file would drop the locks that the process's connections hold on it.
CORV_SYSTEM_API Result<void> CheckMessageStoresFile(const std::filesystem::path& file);
// The same on a connection to the file that the caller keeps.
Result<void> CheckMessageStores(SqliteDatabase& database, const std::filesystem::path& file);

}  // namespace corv::device
