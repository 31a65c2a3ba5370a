/*
 * Keeps the mail and SMS history in SQLite so that announcing can resume after a restart. For a
 * mailbox, FirstUnseenUid must come before Record, because it creates the row whose next UID
 * Record advances. Recorded mail is returned by Pending until Announced flags it, which also adds
 * the SMS row that SentSince and FirstSentSince query. Each public operation on an open state
 * holds the mutex throughout, and none calls another, since std::mutex cannot be locked twice by
 * one thread.
 */
#include "announce/AnnounceState.h"

namespace corv::announce {
namespace {

// Times are stored as whole milliseconds since the clock's epoch; finer digits are cut, so a time
// read back can be slightly earlier than the one given.
std::int64_t Millis(WallClock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

WallClock::time_point FromMillis(std::int64_t millis) {
  return WallClock::time_point(std::chrono::milliseconds(millis));
}

// Runs at every Open, and IF NOT EXISTS leaves existing tables as they are; a changed column here
// would therefore not reach a file already made. The key of mail includes uid_validity because a
// UID identifies a message only together with it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS mailbox(account TEXT PRIMARY KEY, uid_validity INTEGER NOT NULL,"
    " next_uid INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS mail(account TEXT NOT NULL, uid_validity INTEGER NOT NULL,"
    " uid INTEGER NOT NULL, sender TEXT NOT NULL, seen INTEGER NOT NULL,"
    " announced INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(account, uid_validity, uid));"
    "CREATE TABLE IF NOT EXISTS sms(sent INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sms_sent ON sms(sent);";

}  // namespace

AnnounceState::AnnounceState(device::SqliteDatabase database) : database(std::move(database)) {}

Result<std::unique_ptr<AnnounceState>> AnnounceState::Open(const std::string& file) {
  auto database = device::SqliteDatabase::Open(file, true);
  if (!database) return Error{database.ErrorMessage()};
  if (auto made = database->Exec(kSchema); !made) return Error{made.ErrorMessage()};
  return std::unique_ptr<AnnounceState>(new AnnounceState(std::move(*database)));
}

Result<std::uint32_t> AnnounceState::FirstUnseenUid(const std::string& account,
                                                    const FolderState& folder) {
  std::lock_guard lock(mutex);
  auto read = database.Prepare("SELECT uid_validity, next_uid FROM mailbox WHERE account = ?");
  if (!read) return Error{read.ErrorMessage()};
  read->Bind(1, account);
  // The stored position counts only under the same UIDVALIDITY. With 7 and next UID 120 stored, a
  // folder still at 7 resumes at 120; one now at 8 falls through, and its own next UID replaces
  // the old position.
  if (read->Step() == SQLITE_ROW && read->Int(0) == folder.uidValidity)
    return static_cast<std::uint32_t>(read->Int(1));
  auto write = database.Prepare(
      "INSERT INTO mailbox(account, uid_validity, next_uid) VALUES(?, ?, ?) ON CONFLICT(account)"
      " DO UPDATE SET uid_validity = excluded.uid_validity, next_uid = excluded.next_uid");
  if (!write) return Error{write.ErrorMessage()};
  // UIDs are unsigned 32-bit numbers; widened to 64 bits, even 4294967295 is stored as a positive
  // value.
  write->Bind(1, account)
      .Bind(2, std::int64_t{folder.uidValidity})
      .Bind(3, std::int64_t{folder.uidNext});
  if (!write->Run()) return Error{database.LastError()};
  return folder.uidNext;
}

Result<std::vector<PendingMail>> AnnounceState::Record(const std::string& account,
                                                       std::uint32_t uidValidity,
                                                       const std::vector<ArrivedMail>& mails,
                                                       WallClock::time_point now) {
  std::lock_guard lock(mutex);
  std::vector<PendingMail> fresh;
  // Without mail there is nothing to advance, so no transaction is begun.
  if (mails.empty()) return fresh;
  device::SqliteTransaction transaction(database);
  if (!transaction.Begun()) return Error{database.LastError()};
  auto insert = database.Prepare(
      "INSERT OR IGNORE INTO mail(account, uid_validity, uid, sender, seen) VALUES(?, ?, ?, ?, ?)");
  if (!insert) return Error{insert.ErrorMessage()};
  std::uint32_t next = 0;
  for (const ArrivedMail& mail : mails) {
    insert->Reset();
    insert->Bind(1, account).Bind(2, std::int64_t{uidValidity}).Bind(3, std::int64_t{mail.uid});
    insert->Bind(4, mail.from).Bind(5, Millis(now));
    if (!insert->Run()) return Error{database.LastError()};
    // An ignored duplicate changes no row, so only newly inserted mail becomes fresh. If 41 is
    // already recorded and 41 and 42 arrive, fresh holds 42 alone, while next still becomes 43.
    if (database.Changes() == 1) fresh.push_back({account, uidValidity, mail.uid, mail.from, now});
    next = std::max(next, mail.uid + 1);
  }
  // max keeps the position from moving back when older UIDs are recorded again. The uid_validity
  // condition leaves the row alone if it has since been set to another UIDVALIDITY.
  auto advance = database.Prepare(
      "UPDATE mailbox SET next_uid = max(next_uid, ?) WHERE account = ? AND uid_validity = ?");
  if (!advance) return Error{advance.ErrorMessage()};
  advance->Bind(1, std::int64_t{next}).Bind(2, account).Bind(3, std::int64_t{uidValidity});
  if (!advance->Run()) return Error{database.LastError()};
  // fresh is handed out only after the commit succeeds, so the caller does not announce mail the
  // file has not kept.
  if (auto committed = transaction.Commit(); !committed) return Error{committed.ErrorMessage()};
  return fresh;
}

Result<std::vector<PendingMail>> AnnounceState::Pending() {
  std::lock_guard lock(mutex);
  // Mail recorded in one call shares the same seen time, so rowid settles the order by insertion.
  // Order matters to the announcer, which names the latest sender first.
  auto read = database.Prepare(
      "SELECT account, uid_validity, uid, sender, seen FROM mail WHERE announced = 0"
      " ORDER BY seen, rowid");
  if (!read) return Error{read.ErrorMessage()};
  std::vector<PendingMail> pending;
  int step;
  while ((step = read->Step()) == SQLITE_ROW) {
    pending.push_back({read->Text(0), static_cast<std::uint32_t>(read->Int(1)),
                       static_cast<std::uint32_t>(read->Int(2)), read->Text(3),
                       FromMillis(read->Int(4))});
  }
  // The loop ends on anything but a row; only SQLITE_DONE means the list is complete, so a partial
  // one is never returned.
  if (step != SQLITE_DONE) return Error{database.LastError()};
  return pending;
}

Result<void> AnnounceState::Announced(const std::vector<PendingMail>& mails,
                                      WallClock::time_point sent) {
  std::lock_guard lock(mutex);
  device::SqliteTransaction transaction(database);
  if (!transaction.Begun()) return Error{database.LastError()};
  // Rows are flagged, not deleted: they still hold their key, so Record ignores the same message
  // if it turns up again.
  auto mark = database.Prepare(
      "UPDATE mail SET announced = 1 WHERE account = ? AND uid_validity = ? AND uid = ?");
  if (!mark) return Error{mark.ErrorMessage()};
  for (const PendingMail& mail : mails) {
    mark->Reset();
    mark->Bind(1, mail.account)
        .Bind(2, std::int64_t{mail.uidValidity})
        .Bind(3, std::int64_t{mail.uid});
    if (!mark->Run()) return Error{database.LastError()};
  }
  // One row per SMS, however many messages it covered, because the limit counts SMS.
  auto note = database.Prepare("INSERT INTO sms(sent) VALUES(?)");
  if (!note) return Error{note.ErrorMessage()};
  note->Bind(1, Millis(sent));
  if (!note->Run()) return Error{database.LastError()};
  return transaction.Commit();
}

Result<std::size_t> AnnounceState::SentSince(WallClock::time_point since) {
  // Announcer::Due calls this while holding its own mutex, so code in here must not call back into
  // the announcer.
  std::lock_guard lock(mutex);
  // Strictly later than since: with a window of one hour, an SMS sent at 10:00 no longer counts at
  // 11:00 exactly.
  auto count = database.Prepare("SELECT count(*) FROM sms WHERE sent > ?");
  if (!count) return Error{count.ErrorMessage()};
  count->Bind(1, Millis(since));
  if (count->Step() != SQLITE_ROW) return Error{database.LastError()};
  return static_cast<std::size_t>(count->Int(0));
}

Result<std::optional<WallClock::time_point>> AnnounceState::FirstSentSince(
    WallClock::time_point since) {
  std::lock_guard lock(mutex);
  auto first = database.Prepare("SELECT min(sent) FROM sms WHERE sent > ?");
  if (!first) return Error{first.ErrorMessage()};
  first->Bind(1, Millis(since));
  if (first->Step() != SQLITE_ROW) return Error{database.LastError()};
  // min() over no rows still yields one row, holding NULL; read as a number, it would pass for a
  // real time.
  if (first->IsNull(0)) return std::optional<WallClock::time_point>();
  return std::optional<WallClock::time_point>(FromMillis(first->Int(0)));
}

}  // namespace corv::announce
