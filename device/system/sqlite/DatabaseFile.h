// The device's own SQLite files (the registry, property database volumes): each
// carries an application id and a schema version in its header. A file that is not
// ours is refused by reading its header, before SQLite touches it, so that it stays
// exactly as it was; a new file appears complete or not at all.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/Result.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

struct DatabaseFormat {
  // Written to the header by the schema (PRAGMA application_id), and checked.
  std::uint32_t applicationId;
  // Written by the schema (PRAGMA user_version), and checked.
  std::int64_t version;
  // Statements that make an empty file of this format.
  const char* schema;
  // What the file is, for messages: "registry", "database volume".
  const char* what;
};

// Writes a new file of the format, in write-ahead-log mode; refuses a file that
// exists. Of two creators only one succeeds.
Result<void> CreateDatabaseFile(const std::filesystem::path& file, const DatabaseFormat& format);

// Refuses, by its header alone, a file that is not of the format. The header is read
// through SQLite's file layer, which keeps this process's locks on the file while a
// connection of the process has it open.
Result<void> CheckDatabaseHeader(const std::filesystem::path& file, const DatabaseFormat& format);

// The same for the file of an open connection, read through the connection's own
// descriptor, so that the locks of this process's connections stay.
Result<void> CheckOpenDatabaseHeader(const SqliteDatabase& database, const DatabaseFormat& format);

// Opens a file of the format; refuses any other file and leaves it untouched.
Result<SqliteDatabase> OpenDatabaseFile(const std::filesystem::path& file,
                                        const DatabaseFormat& format);

// A private database of the format in memory.
Result<SqliteDatabase> CreateDatabaseInMemory(const DatabaseFormat& format);

}  // namespace corv::device
