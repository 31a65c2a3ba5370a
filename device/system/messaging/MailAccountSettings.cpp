/*
 * Keeps one row of server settings per account in an SQLite table and checks such settings before
 * use. Open makes the table when it is missing, and Read, Write and Remove each prepare one
 * statement keyed by the account's name in UTF-8. Optional texts are stored as empty strings,
 * while an absent size limit is stored as NULL. CheckServerSettings needs no database and is a
 * separate call: Write stores what it is given.
 */
#include "device/system/messaging/MailAccountSettings.h"

#include "device/system/messaging/MailServerUrl.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

// IF NOT EXISTS leaves a table that is already there as it is, so a column added here does not
// reach a database made earlier.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS mail_servers ("
    " account TEXT PRIMARY KEY, incoming TEXT NOT NULL, outgoing TEXT NOT NULL,"
    " address TEXT NOT NULL, password_file TEXT NOT NULL, ca_file TEXT NOT NULL,"
    " size_limit_kb INTEGER, timeout_seconds INTEGER NOT NULL);";

}  // namespace

// Stops at the first setting that fails and returns its message. The incoming URL is parsed even
// when empty, whereas an empty outgoing URL or password file is skipped.
Result<void> CheckServerSettings(const MailAccountServer& server) {
  auto incoming = ParseServerUrl(server.incoming, ServerDirection::Incoming);
  if (!incoming) return Error{incoming.ErrorMessage()};
  if (!server.outgoing.empty()) {
    auto outgoing = ParseServerUrl(server.outgoing, ServerDirection::Outgoing);
    if (!outgoing) return Error{outgoing.ErrorMessage()};
  }
  if (!server.passwordFile.empty()) {
    // The file is read only to see that it can be; the password is dropped at the end of this
    // block.
    if (auto password = ReadPasswordFile(server.passwordFile); !password) {
      return Error{password.ErrorMessage()};
    }
  }
  // No limit at all passes, and so does 0, which is a limit of its own and not the absence of one.
  if (server.sizeLimitKb && *server.sizeLimitKb < 0) {
    return Error{"the size limit is a number of kilobytes, 0 or more"};
  }
  if (server.timeoutSeconds < 1 || server.timeoutSeconds > 3600) {
    return Error{"the timeout is a number of seconds from 1 to 3600"};
  }
  return {};
}

MailAccountSettings::MailAccountSettings(SqliteDatabase database) : database(std::move(database)) {}
MailAccountSettings::MailAccountSettings(MailAccountSettings&&) noexcept = default;
MailAccountSettings& MailAccountSettings::operator=(MailAccountSettings&&) noexcept = default;
MailAccountSettings::~MailAccountSettings() = default;

Result<MailAccountSettings> MailAccountSettings::Open(const std::filesystem::path& messagingFile) {
  auto opened = SqliteDatabase::Open(messagingFile, true);
  if (!opened) return Error{opened.ErrorMessage()};
  if (auto made = opened->Exec(kSchema); !made) return Error{made.ErrorMessage()};
  return MailAccountSettings(std::move(*opened));
}

Result<std::optional<MailAccountServer>> MailAccountSettings::Read(std::u16string_view account) {
  auto select = database.Prepare(
      "SELECT incoming, outgoing, address, password_file, ca_file, size_limit_kb,"
      " timeout_seconds FROM mail_servers WHERE account = ?1");
  if (!select) return Error{select.ErrorMessage()};
  select->Bind(1, ToUtf8(account));
  int rc = select->Step();
  // The account is the primary key, so there is at most one row and one step is enough. No row is
  // a successful answer with an empty optional, not an error.
  if (rc == SQLITE_DONE) return std::optional<MailAccountServer>();
  if (rc != SQLITE_ROW) return Error{database.LastError()};
  MailAccountServer server;
  server.incoming = select->Text(0);
  server.outgoing = select->Text(1);
  server.address = select->Text(2);
  server.passwordFile = select->Text(3);
  server.caFile = select->Text(4);
  // NULL must not be read as a number: it would become a limit of 0 instead of no limit.
  if (!select->IsNull(5)) server.sizeLimitKb = select->Int(5);
  server.timeoutSeconds = select->Int(6);
  return std::optional<MailAccountServer>(std::move(server));
}

Result<void> MailAccountSettings::Write(std::u16string_view account,
                                        const MailAccountServer& server) {
  // REPLACE deletes the old row and inserts a new one, so every column has to be given here; one
  // left out would not keep its earlier value.
  auto write = database.Prepare(
      "INSERT OR REPLACE INTO mail_servers (account, incoming, outgoing, address, password_file,"
      " ca_file, size_limit_kb, timeout_seconds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!write) return Error{write.ErrorMessage()};
  write->Bind(1, ToUtf8(account))
      .Bind(2, server.incoming)
      .Bind(3, server.outgoing)
      .Bind(4, server.address)
      .Bind(5, server.passwordFile)
      .Bind(6, server.caFile)
      .Bind(8, server.timeoutSeconds);
  if (server.sizeLimitKb) {
    write->Bind(7, *server.sizeLimitKb);
  } else {
    write->BindNull(7);
  }
  if (!write->Run()) return Error{database.LastError()};
  return {};
}

// Removing an account that has no row succeeds, since a DELETE that matches nothing is no error in
// SQLite.
Result<void> MailAccountSettings::Remove(std::u16string_view account) {
  auto remove = database.Prepare("DELETE FROM mail_servers WHERE account = ?1");
  if (!remove) return Error{remove.ErrorMessage()};
  remove->Bind(1, ToUtf8(account));
  if (!remove->Run()) return Error{database.LastError()};
  return {};
}

}  // namespace corv::device
