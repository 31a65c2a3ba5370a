// ForeignCommits: whether another connection (of this process or another) committed
// to a database since this connection last asked. In write-ahead-log mode the answer
// costs one read of the log index header's checksum, which every commit changes (it
// covers the header's frame count, change counter and salts), in the memory SQLite
// shares between connections; only when it moved does SQLite's own data_version
// settle whether the commit was another's. Without that memory each
// question asks data_version.
#pragma once

#include <cstdint>

#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

class ForeignCommits {
 public:
  explicit ForeignCommits(SqliteDatabase& database) : database(database) {}

  // True when another connection committed since the last call, and on the first
  // call; what the caller read before it may be stale then.
  bool Changed();

 private:
  // The header's checksum, its last 8 of 48 bytes, read in one aligned load.
  using Header = std::uint64_t;
  bool ReadHeader(Header& header);

  SqliteDatabase& database;
  // The log index's first header copy, mapped by SQLite; null until found.
  const volatile std::uint64_t* sharedHeader = nullptr;
  bool known = false;
  bool headerSeen = false;
  Header seenHeader = 0;
  std::int64_t seenVersion = 0;
};

}  // namespace corv::device
