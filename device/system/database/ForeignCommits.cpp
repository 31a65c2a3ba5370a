#include "device/system/database/ForeignCommits.h"

#include <atomic>

namespace corv::device {

bool ForeignCommits::ReadHeader(Header& header) {
  if (sharedHeader == nullptr) {
    // Looked for only once SQLite itself has read the database and set the log
    // index up.
    if (!known) return false;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(database.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr) {
      return false;
    }
    // Region 0 of the log index, as SQLite mapped it for this connection; it stays
    // mapped while the connection is open.
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || region == nullptr) {
      return false;
    }
    // The region is page-aligned, so its words are.
    sharedHeader = static_cast<const volatile std::uint64_t*>(region);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  header = sharedHeader[5];
  return true;
}

bool ForeignCommits::Changed() {
  // The header is read before data_version: a commit between the two is counted by
  // data_version, so the header kept never vouches for a later state than was seen.
  Header header = 0;
  bool mapped = ReadHeader(header);
  if (known && mapped && headerSeen && header == seenHeader) return false;
  auto version = database.Prepare("PRAGMA data_version");
  if (!version || version->Step() != SQLITE_ROW) {
    known = false;
    return true;
  }
  std::int64_t now = version->Int(0);
  bool changed = !known || now != seenVersion;
  seenVersion = now;
  known = true;
  // Only a header read before data_version may vouch for what it saw.
  headerSeen = mapped;
  seenHeader = header;
  return changed;
}

}  // namespace corv::device
