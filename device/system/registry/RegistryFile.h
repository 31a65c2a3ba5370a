// The registry's file: an SQLite database that carries the device's application id
// and schema version in its header. Keys form a tree (a hive has no parent); key and
// value names are kept as written, in UTF-16, beside a lower-case form that lookups
// and the order of enumeration use. A file that is not ours is refused before SQLite
// touches it, so it stays exactly as it was.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/Result.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

// The rows of the three hives.
inline constexpr std::int64_t kClassesRootId = 1;
inline constexpr std::int64_t kCurrentUserId = 2;
inline constexpr std::int64_t kLocalMachineId = 3;

// Writes a new registry file with the three hives; refuses a file that exists. The
// file appears complete or not at all.
Result<void> CreateRegistryFile(const std::filesystem::path& file);

// Opens a registry file made by CreateRegistryFile, in write-ahead-log mode.
Result<SqliteDatabase> OpenRegistryFile(const std::filesystem::path& file);

// A private registry in memory with the three hives.
Result<SqliteDatabase> CreateRegistryInMemory();

}  // namespace corv::device
