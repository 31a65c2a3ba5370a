// ForeignCommits: whether another connection (of this process or another) committed
// to a database since this connection last asked. In write-ahead-log mode the answer
// costs a look at the log index's header, which every commit rewrites, in the memory
// SQLite shares between connections; only when it changed does SQLite's own
// data_version settle whether the commit was another's. Without that memory each
// question asks data_version.
#pragma once

#include <array>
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
  using Header = std::array<std::uint32_t, 12>;
  bool ReadHeader(Header& header);

  SqliteDatabase& database;
  // The log index's first header copy, mapped by SQLite; null until found.
  const volatile std::uint32_t* sharedHeader = nullptr;
  bool known = false;
  bool headerSeen = false;
  Header seenHeader{};
  std::int64_t seenVersion = 0;
};

}  // namespace corv::device
