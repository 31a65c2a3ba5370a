/*
 * Wraps the SQLite C API in three cooperating types. Open yields a connection, Prepare compiles
 * SQL on it into a statement, and the Bind calls chain before Step or Run executes it. After a
 * Step that returns SQLITE_ROW, the column readers copy values out of the current row, and Reset
 * readies the statement for another round. SqliteTransaction brackets work on a connection and
 * rolls it back on destruction unless Commit was reached.
 */
#include "device/system/Sqlite.h"

namespace corv::device {

Result<SqliteDatabase> SqliteDatabase::Open(const std::filesystem::path& file, bool create) {
  SqliteDatabase database;
  database.name = file.string();
  // NOMUTEX turns off SQLite's own lock on the connection, so two threads must not use one
  // connection, or its statements, at the same time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(database.name.c_str(), &raw, flags, nullptr);
  // Ownership is taken before rc is checked, because SQLite normally returns a handle even when
  // opening fails, and the error text is read from it. The handle is null only when it could not
  // be allocated.
  database.connection.reset(raw);
  if (rc != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return Error{"cannot open " + database.name + ": " + message};
  }
  sqlite3_busy_timeout(raw, 10000);
  // Step can now return extended codes, such as 2067 for a unique constraint instead of plain 19.
  // The low byte still holds the primary code: 2067 & 0xFF is 19.
  sqlite3_extended_result_codes(raw, 1);
  return database;
}

Result<void> SqliteDatabase::Exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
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
  sqlite3_stmt* raw = nullptr;
  // The length is passed, so the SQL needs no terminator. Only the first statement in the text is
  // compiled.
  int rc = sqlite3_prepare_v2(connection.get(), sql.data(), static_cast<int>(sql.size()), &raw,
                              nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return Error{LastError()};
  }
  SqliteStatement statement;
  statement.statement.reset(raw);
  return statement;
}

std::int64_t SqliteDatabase::LastInsertRowId() const {
  return sqlite3_last_insert_rowid(connection.get());
}

int SqliteDatabase::Changes() const { return sqlite3_changes(connection.get()); }

std::string SqliteDatabase::LastError() const {
  return name + ": " + (connection ? sqlite3_errmsg(connection.get()) : "not open");
}

// Parameter indexes start at 1, while the column numbers of the readers below start at 0.
SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement.get(), index, value);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value) {
  sqlite3_bind_double(statement.get(), index, value);
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's buffer may go
  // away before Step.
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
  // Rows are stepped over and discarded, so this suits statements run for their effect.
  while ((rc = Step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

void SqliteStatement::Reset() {
  sqlite3_reset(statement.get());
  // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound again
  // NULL.
  sqlite3_clear_bindings(statement.get());
}

std::int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement.get(), column);
}

double SqliteStatement::Real(int column) const {
  return sqlite3_column_double(statement.get(), column);
}

// Ask for the type before reading the value, since a converting read leaves the reported type
// undefined.
int SqliteStatement::Type(int column) const { return sqlite3_column_type(statement.get(), column); }

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement.get(), column);
  // The size is asked for after the text, because fetching the text may convert the value and
  // change its byte count. Passing it on keeps embedded zeros.
  int size = sqlite3_column_bytes(statement.get(), column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement.get(), column));
  int size = sqlite3_column_bytes(statement.get(), column);
  // SQLite gives a null pointer for a zero-length blob too, so NULL and an empty blob both return
  // an empty vector; IsNull tells them apart.
  return data != nullptr ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement.get(), column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database(database) {
  // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here and not
  // at the first write.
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
