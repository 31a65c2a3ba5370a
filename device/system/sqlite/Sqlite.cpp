/*
 * Wraps a SQLite connection, its statements and its transactions, and reuses compiled statements
 * by their text. Prepare takes an idle statement out of the connection's cache or compiles a new
 * one; dropping the SqliteStatement runs its Finalizer, which puts it back. The cache is shared by
 * the database and held weakly by the statements, so a statement may outlive its database object
 * and is then finalized instead. Exec and SqliteTransaction are built on the same path.
 */
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {
namespace {

// The most idle statements one connection keeps; those in use are not counted.
constexpr std::size_t kMostKept = 128;

}  // namespace

SqliteStatementCache::~SqliteStatementCache() {
  for (auto& [sql, statement] : idle) sqlite3_finalize(statement);
}

// Takes the statement out of the map, so two users of the same text cannot share one cursor and
// one set of bindings. The second user gets null and Prepare compiles another.
sqlite3_stmt* SqliteStatementCache::Take(std::string_view sql) {
  std::lock_guard lock(mutex);
  auto found = idle.find(sql);
  if (found == idle.end()) return nullptr;
  sqlite3_stmt* statement = found->second;
  idle.erase(found);
  return statement;
}

void SqliteStatementCache::Give(sqlite3_stmt* statement) {
  // A reset statement holds no read transaction open.
  sqlite3_reset(statement);
  // Bindings survive a reset, so without this the next user of the text would start with the old
  // values.
  sqlite3_clear_bindings(statement);
  std::lock_guard lock(mutex);
  if (idle.size() >= kMostKept) {
    sqlite3_finalize(statement);  // texts made on the fly are not kept without bound
    return;
  }
  // The key is the statement's own text. Two statements of one text that were in use together both
  // come back here, hence a multimap.
  idle.emplace(sqlite3_sql(statement), statement);
}

// The lock fails when the cache is gone, and also when Prepare gave no cache because the statement
// is not to be kept.
void SqliteStatement::Finalizer::operator()(sqlite3_stmt* statement) const {
  if (auto kept = cache.lock()) {
    kept->Give(statement);
  } else {
    sqlite3_finalize(statement);
  }
}

Result<SqliteDatabase> SqliteDatabase::Open(const std::filesystem::path& file, bool create) {
  SqliteDatabase database;
  database.name = file.string();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(database.name.c_str(), &raw, flags, nullptr);
  // Owned before the result is checked: SQLite usually hands out a connection even when opening
  // fails, and that one must be closed too.
  database.connection.reset(raw);
  if (rc != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return Error{"cannot open " + database.name + ": " + message};
  }
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_extended_result_codes(raw, 1);
  database.statements = std::make_shared<SqliteStatementCache>();
  return database;
}

// Prepare compiles only the first statement of the text. If that covers the whole text, it is
// stepped here; for "A; B" it is dropped without being run, and sqlite3_exec runs both from the
// start. A text that does not compile also goes on to sqlite3_exec, which reports the error.
Result<void> SqliteDatabase::Exec(std::string_view sql) {
  // One statement runs as a kept one; several go through sqlite3_exec.
  if (auto statement = Prepare(sql);
      statement && std::string_view(sqlite3_sql(statement->statement.get())) == sql) {
    int rc;
    while ((rc = statement->Step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return Error{name + ": " + sqlite3_errmsg(connection.get())};
    return {};
  }
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(connection.get(), text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return Error{name + ": " + reason};
  }
  return {};
}

Result<SqliteStatement> SqliteDatabase::Prepare(std::string_view sql) {
  sqlite3_stmt* raw = statements ? statements->Take(sql) : nullptr;
  bool kept = raw != nullptr;
  if (raw == nullptr) {
    int rc = sqlite3_prepare_v3(connection.get(), sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(raw);
      return Error{LastError()};
    }
    // SQLite reports success with a null statement for a text that is empty or only a comment.
    if (raw == nullptr) return Error{name + ": no statement in \"" + std::string(sql) + "\""};
    // Only a statement that is the whole text is found again by it.
    kept = statements && std::string_view(sqlite3_sql(raw)) == sql;
  }
  SqliteStatement statement;
  statement.statement = std::unique_ptr<sqlite3_stmt, SqliteStatement::Finalizer>(
      raw, SqliteStatement::Finalizer{kept ? statements : nullptr});
  return statement;
}

// Any answer but "wal", a failed step included, chooses FULL, the stricter setting.
Result<void> SqliteDatabase::ChooseDurability() {
  auto mode = Prepare("PRAGMA journal_mode");
  if (!mode) return Error{mode.ErrorMessage()};
  bool wal = mode->Step() == SQLITE_ROW && mode->Text(0) == "wal";
  return Exec(wal ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL");
}

std::int64_t SqliteDatabase::LastInsertRowId() const {
  return sqlite3_last_insert_rowid(connection.get());
}

int SqliteDatabase::Changes() const { return sqlite3_changes(connection.get()); }

std::string SqliteDatabase::LastError() const {
  return name + ": " + (connection ? sqlite3_errmsg(connection.get()) : "not open");
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement.get(), index, value);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
  sqlite3_bind_double(statement.get(), index, value);
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not live until the
// step.
SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  sqlite3_bind_text(statement.get(), index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::span<const std::uint8_t> blob) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t empty = 0;
  sqlite3_bind_blob(statement.get(), index, blob.empty() ? &empty : blob.data(),
                    static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  sqlite3_bind_null(statement.get(), index);
  return *this;
}

int SqliteStatement::Step() { return sqlite3_step(statement.get()); }

bool SqliteStatement::Run() {
  int rc;
  while ((rc = Step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// Drops the bindings as well, so every parameter must be bound again before the next Step; one
// left out is NULL.
void SqliteStatement::Reset() {
  sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
}

std::int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement.get(), column);
}

double SqliteStatement::Real(int column) const {
  return sqlite3_column_double(statement.get(), column);
}

int SqliteStatement::Type(int column) const { return sqlite3_column_type(statement.get(), column); }

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement.get(), column);
  // Asked after the text, because fetching the text may convert the value and change its size. The
  // size also keeps NUL characters inside the text.
  int size = sqlite3_column_bytes(statement.get(), column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement.get(), column));
  int size = sqlite3_column_bytes(statement.get(), column);
  // SQLite returns null for an empty blob as for NULL, so both come out empty here; IsNull tells
  // them apart.
  return data != nullptr ? std::vector<std::uint8_t>(data, data + size)
                         : std::vector<std::uint8_t>();
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement.get(), column) == SQLITE_NULL;
}

// IMMEDIATE takes the write lock at once, waiting as long as the busy timeout allows, rather than
// at the first write. The constructor cannot return a failure: callers see it in Begun or as the
// error from Commit.
SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database(database) {
  begun = database.Exec("BEGIN IMMEDIATE").Ok();
}

SqliteTransaction::~SqliteTransaction() {
  if (begun && !done) (void)database.Exec("ROLLBACK");
}

Result<void> SqliteTransaction::Commit() {
  if (!begun) return Error{database.LastError()};
  done = true;
  return database.Exec("COMMIT");
}

}  // namespace corv::device
