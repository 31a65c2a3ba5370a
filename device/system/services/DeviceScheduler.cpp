/*
 * Keeps one pending start per program in a SQLite table shared by the device's processes. A
 * program's call adds, moves or cancels its row, then journals the change and pokes the host on
 * the schedule topic. Pending only reads the rows, while TakeDue reads and deletes those whose
 * time has come. Each of these opens the database through Database() on first use, with the mutex
 * held.
 */
#include "device/system/services/DeviceScheduler.h"

#include "device/system/clock/Calendar.h"
#include "device/system/control/HostProtocol.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// Paths compare without regard to case, as the device's file names do.
std::string FoldedPath(std::u16string_view path) { return ToUtf8(ToLowerCase(path)); }

}  // namespace

DeviceScheduler::DeviceScheduler(const DeviceRoot& root, Journal& journal, HostRequests& host,
                                 Kernel& kernel)
    : root(root), journal(journal), host(host), kernel(kernel) {}

// Called with the mutex held, since it may fill the shared member. The pointer it gives is to that
// member, so it is not the caller's to free.
Result<SqliteDatabase*> DeviceScheduler::Database() {
  if (database.IsOpen()) return &database;
  auto opened = SqliteDatabase::Open(root.StateFile(), true);
  if (!opened) return Error{opened.ErrorMessage()};
  auto created = opened->Exec(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS pending_starts ("
      " folded_path TEXT PRIMARY KEY, path TEXT NOT NULL, local_ticks INTEGER NOT NULL)");
  if (!created) return Error{created.ErrorMessage()};
  if (auto chosen = opened->ChooseDurability(); !chosen) return Error{chosen.ErrorMessage()};
  // The member is set only once the table and the durability setting are in place, so after a
  // failure the next call starts again from the open.
  database = std::move(*opened);
  return &database;
}

BOOL DeviceScheduler::CeRunAppAtTime(LPCWSTR applicationName, const SYSTEMTIME* localTime) {
  if (applicationName == nullptr || *applicationName == 0) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string_view path = WideView(applicationName);
  std::optional<std::int64_t> ticks;
  // No time means that the program's pending start is cancelled; ticks then stays empty and
  // selects the DELETE below.
  if (localTime != nullptr) {
    ticks = TicksFromFields(*localTime);
    if (!ticks) {
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  {
    std::lock_guard lock(mutex);
    auto db = Database();
    if (!db) {
      kernel.SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    // The folded path is the key, so a second call replaces the first: \App.exe at 100 and then
    // \APP.EXE at 200 leave one row, with the later spelling and time 200.
    auto statement = ticks ? (*db)->Prepare(
                                 "INSERT INTO pending_starts (folded_path, path, local_ticks) "
                                 "VALUES (?1, ?2, ?3) ON CONFLICT(folded_path) DO UPDATE SET "
                                 "path = excluded.path, local_ticks = excluded.local_ticks")
                           : (*db)->Prepare("DELETE FROM pending_starts WHERE folded_path = ?1");
    if (!statement) {
      kernel.SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    statement->Bind(1, FoldedPath(path));
    // The DELETE has only the first parameter, so these two are bound for the insert alone.
    if (ticks) statement->Bind(2, ToUtf8(path)).Bind(3, *ticks);
    if (!statement->Run()) {
      kernel.SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
  }
  Journal::Fields fields{{"path", ToUtf8(path)}};
  if (ticks) {
    fields["at"] = DeviceClock::FormatIso(*ticks, false);
  } else {
    fields["at"] = nullptr;
  }
  journal.Write("CeRunAppAtTime", fields);
  // Poked after the row is written and the lock released, so that a host reading the table now
  // finds the change.
  host.Poke(host_protocol::kScheduleTopic);
  return TRUE;
}

Result<std::vector<PendingStart>> DeviceScheduler::Pending() {
  std::lock_guard lock(mutex);
  auto db = Database();
  if (!db) return Error{db.ErrorMessage()};
  auto statement =
      (*db)->Prepare("SELECT path, local_ticks FROM pending_starts ORDER BY local_ticks");
  if (!statement) return Error{statement.ErrorMessage()};
  std::vector<PendingStart> starts;
  while (statement->Step() == SQLITE_ROW) {
    starts.push_back({ToUtf16(statement->Text(0)), statement->Int(1)});
  }
  return starts;
}

Result<std::vector<PendingStart>> DeviceScheduler::TakeDue(std::int64_t localNow) {
  std::lock_guard lock(mutex);
  auto db = Database();
  if (!db) return Error{db.ErrorMessage()};
  SqliteTransaction transaction(**db);
  if (!transaction.Begun()) return Error{(*db)->LastError()};
  auto select = (*db)->Prepare(
      "SELECT path, local_ticks FROM pending_starts WHERE local_ticks <= ?1 ORDER BY local_ticks");
  // The same bound as the SELECT, within one transaction, so that what is deleted is what was
  // read. With localNow 500, starts at 400 and 500 are taken and one at 600 stays.
  auto remove = (*db)->Prepare("DELETE FROM pending_starts WHERE local_ticks <= ?1");
  if (!select || !remove) return Error{(*db)->LastError()};
  std::vector<PendingStart> due;
  select->Bind(1, localNow);
  while (select->Step() == SQLITE_ROW) due.push_back({ToUtf16(select->Text(0)), select->Int(1)});
  remove->Bind(1, localNow);
  if (!remove->Run()) return Error{(*db)->LastError()};
  // The list is given out only after the commit succeeds; otherwise a start could be fired and
  // still be pending.
  if (auto committed = transaction.Commit(); !committed) return Error{committed.ErrorMessage()};
  return due;
}

}  // namespace corv::device
