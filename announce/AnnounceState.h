// AnnounceState: what corvannounce remembers in its SQLite file, so that a message is
// counted once, by its UID, across reconnections and restarts: per mailbox the
// folder's UIDVALIDITY and the next UID not yet seen, each message seen and whether
// its SMS went out, and when each SMS went out (for the cost limit). A message and
// the mailbox's next UID are written in one transaction. One connection, guarded by
// a mutex: the watchers' threads and the announcer share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "announce/ImapIdleSession.h"
#include "base/Result.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::announce {

using WallClock = std::chrono::system_clock;

// A message seen and not yet announced.
struct PendingMail {
  std::string account;
  std::uint32_t uidValidity = 0;
  std::uint32_t uid = 0;
  std::string from;
  WallClock::time_point seen;
};

class AnnounceState {
 public:
  static Result<std::unique_ptr<AnnounceState>> Open(const std::string& file);

  // The first UID to look at in the folder. A mailbox first seen, or whose UIDs were
  // made anew (another UIDVALIDITY), starts at the folder's next UID: what it holds
  // already is no news.
  Result<std::uint32_t> FirstUnseenUid(const std::string& account, const FolderState& folder);
  // Records the messages; gives back those not seen before, stamped with now.
  Result<std::vector<PendingMail>> Record(const std::string& account, std::uint32_t uidValidity,
                                          const std::vector<ArrivedMail>& mails,
                                          WallClock::time_point now);
  // The messages seen and not announced, in the order they were seen.
  Result<std::vector<PendingMail>> Pending();
  // Marks the messages announced and notes one SMS sent at the time, in one
  // transaction.
  Result<void> Announced(const std::vector<PendingMail>& mails, WallClock::time_point sent);
  // How many SMS went out since the time.
  Result<std::size_t> SentSince(WallClock::time_point since);
  // When the oldest SMS since the time went out; none without one.
  Result<std::optional<WallClock::time_point>> FirstSentSince(WallClock::time_point since);

 private:
  explicit AnnounceState(device::SqliteDatabase database);

  std::mutex mutex;
  device::SqliteDatabase database;
};

}  // namespace corv::announce
