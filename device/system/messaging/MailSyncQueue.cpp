/*
 * Keeps send/receive requests as rows of an SQLite table, so they outlast the process that added
 * them. Each public method takes the mutex, gets the shared connection from Database and runs one
 * statement. Pending only reads: a request stays in the table until Remove is called with its id,
 * so one that is interrupted before that is listed again.
 */
#include "device/system/messaging/MailSyncQueue.h"

#include "device/system/BootCheck.h"
#include "text/Utf.h"

namespace corv::device {

// Only a reference to the root is kept, so the root must outlive the queue.
MailSyncQueue::MailSyncQueue(const DeviceRoot& root) : root(root) {}

// Opens the database on first use and returns the same connection afterwards. The caller must hold
// the mutex; locking it here again would be undefined, as std::mutex is not recursive.
Result<SqliteDatabase*> MailSyncQueue::Database() {
  if (database.IsOpen()) return &database;
  auto opened = SqliteDatabase::Open(root.MessagingFile(), false);
  if (!opened) return Error{opened.ErrorMessage()};
  // A foreign file is refused, not given the queue's table.
  if (auto checked = CheckMessageStores(*opened, root.MessagingFile()); !checked)
    return Error{checked.ErrorMessage()};
  // AUTOINCREMENT never hands out an id twice, so a late Remove cannot hit a newer request, and
  // ordering by id gives the order of adding.
  auto created = opened->Exec(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS mail_sync_requests ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, flags INTEGER NOT NULL)");
  if (!created) return Error{created.ErrorMessage()};
  if (auto chosen = opened->ChooseDurability(); !chosen) return Error{chosen.ErrorMessage()};
  // The member is set only after every step has succeeded, so after a failure the next call starts
  // over with a fresh open.
  database = std::move(*opened);
  return &database;
}

Result<void> MailSyncQueue::Add(std::u16string_view account, std::uint32_t flags) {
  std::lock_guard lock(mutex);
  auto db = Database();
  if (!db) return Error{db.ErrorMessage()};
  auto insert = (*db)->Prepare("INSERT INTO mail_sync_requests (account, flags) VALUES (?1, ?2)");
  if (!insert) return Error{insert.ErrorMessage()};
  // Widening keeps a flag in the top bit positive: 0x80000000 is stored as 2147483648, and Pending
  // casts it back to the same 32 bits.
  insert->Bind(1, ToUtf8(account)).Bind(2, std::int64_t{flags});
  if (!insert->Run()) return Error{(*db)->LastError()};
  return {};
}

Result<std::vector<MailSyncRequest>> MailSyncQueue::Pending() {
  std::lock_guard lock(mutex);
  auto db = Database();
  if (!db) return Error{db.ErrorMessage()};
  auto select = (*db)->Prepare("SELECT id, account, flags FROM mail_sync_requests ORDER BY id");
  if (!select) return Error{select.ErrorMessage()};
  std::vector<MailSyncRequest> requests;
  while (select->Step() == SQLITE_ROW) {
    requests.push_back(MailSyncRequest{select->Int(0), ToUtf16(select->Text(1)),
                                       static_cast<std::uint32_t>(select->Int(2))});
  }
  return requests;
}

Result<void> MailSyncQueue::Remove(std::int64_t id) {
  std::lock_guard lock(mutex);
  auto db = Database();
  if (!db) return Error{db.ErrorMessage()};
  auto remove = (*db)->Prepare("DELETE FROM mail_sync_requests WHERE id = ?1");
  if (!remove) return Error{remove.ErrorMessage()};
  remove->Bind(1, id);
  if (!remove->Run()) return Error{(*db)->LastError()};
  return {};
}

Result<std::int64_t> MailSyncQueue::Count() {
  std::lock_guard lock(mutex);
  auto db = Database();
  if (!db) return Error{db.ErrorMessage()};
  auto select = (*db)->Prepare("SELECT count(*) FROM mail_sync_requests");
  // count(*) gives one row even for an empty table, so a step without a row means failure, not
  // zero.
  if (!select || select->Step() != SQLITE_ROW) return Error{(*db)->LastError()};
  return select->Int(0);
}

}  // namespace corv::device
