// Owners for a SQLite connection and its prepared statements, the storage of every
// device database (registry, message stores, property databases, device state).
// Connections wait up to 10 s for another process's write to end; a write that must
// see and change the same rows runs in an immediate transaction. A connection keeps
// the statements it prepared: a statement of the same text is compiled once and
// handed out again, reset, when the one before it is dropped.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

class SqliteStatement;

// The prepared statements of one connection that nobody uses at the moment, by text.
class CORV_SYSTEM_API SqliteStatementCache {
 public:
  SqliteStatementCache() = default;
  ~SqliteStatementCache();
  SqliteStatementCache(const SqliteStatementCache&) = delete;
  SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

  // A kept statement of the text, or null.
  sqlite3_stmt* Take(std::string_view sql);
  // Keeps a statement, reset and without bindings, for the next user of its text.
  void Give(sqlite3_stmt* statement);

 private:
  std::mutex mutex;
  std::multimap<std::string, sqlite3_stmt*, std::less<>> idle;
};

class CORV_SYSTEM_API SqliteDatabase {
 public:
  // Opens an existing database file (create false) or creates one; ":memory:" gives
  // a private in-memory database.
  static Result<SqliteDatabase> Open(const std::filesystem::path& file, bool create);

  SqliteDatabase() = default;
  SqliteDatabase(SqliteDatabase&&) noexcept = default;
  SqliteDatabase& operator=(SqliteDatabase&&) noexcept = default;

  bool IsOpen() const { return connection != nullptr; }

  // Runs one or more statements without results.
  Result<void> Exec(std::string_view sql);
  Result<SqliteStatement> Prepare(std::string_view sql);
  std::int64_t LastInsertRowId() const;
  int Changes() const;
  // The connection's last error, naming the database.
  std::string LastError() const;
  // In write-ahead-log mode a commit reaches the log without waiting for the disk
  // (synchronous NORMAL): a killed process loses nothing committed, a power cut may
  // lose the last commits but never corrupts. In any other mode every commit waits
  // for the disk (synchronous FULL).
  Result<void> ChooseDurability();
  sqlite3* Handle() const { return connection.get(); }
  // The file it was opened on, as given.
  const std::string& Name() const { return name; }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> connection;
  std::string name;
  // Last: its statements are finalized before the connection closes.
  std::shared_ptr<SqliteStatementCache> statements;
};

class CORV_SYSTEM_API SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(SqliteStatement&&) noexcept = default;
  SqliteStatement& operator=(SqliteStatement&&) noexcept = default;

  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& Bind(int index, double value);
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& Bind(int index, std::span<const std::uint8_t> blob);
  SqliteStatement& BindNull(int index);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Steps to the end; true when every step succeeded.
  bool Run();
  void Reset();

  std::int64_t Int(int column) const;
  double Real(int column) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int Type(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;
  bool IsNull(int column) const;

 private:
  friend class SqliteDatabase;
  // Gives the statement back to its connection's cache, or finalizes it when the
  // connection is gone.
  struct Finalizer {
    std::weak_ptr<SqliteStatementCache> cache;
    void operator()(sqlite3_stmt* statement) const;
  };
  std::unique_ptr<sqlite3_stmt, Finalizer> statement;
};

// An immediate transaction that rolls back unless committed.
class CORV_SYSTEM_API SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDatabase& database);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  bool Begun() const { return begun; }
  Result<void> Commit();

 private:
  SqliteDatabase& database;
  bool begun = false;
  bool done = false;
};

}  // namespace corv::device
