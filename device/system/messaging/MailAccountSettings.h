// MailAccountSettings: the real mail server of an account, when it has one instead
// of its folder (`corvdevice account set`), kept in the device's messaging database
// beside the account's store. The password is no setting: only the file it is read
// from at each connection is kept. Each object holds a connection of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

// How long a server may stay silent before a send/receive gives it up.
inline constexpr std::int64_t kDefaultServerTimeoutSeconds = 30;

struct MailAccountServer {
  // imap://, imaps://, pop3:// or pop3s:// with the user, e.g. "imaps://ann@mail.example.com".
  std::string incoming;
  // smtp:// or smtps://, with the user when the server wants a login; none when empty.
  std::string outgoing;
  // The account's e-mail address, the From: of what it sends.
  std::string address;
  // The file the password is read from; none when empty.
  std::string passwordFile;
  // Certificates to verify the servers against instead of the system's.
  std::string caFile;
  // The download size limit of this account; the device's when none.
  std::optional<std::int64_t> sizeLimitKb;
  std::int64_t timeoutSeconds = kDefaultServerTimeoutSeconds;
};

// What is wrong with the settings (a scheme for the wrong direction, a password in a
// URL, an unsafe password file), or nothing.
CORV_SYSTEM_API Result<void> CheckServerSettings(const MailAccountServer& server);

class CORV_SYSTEM_API MailAccountSettings {
 public:
  // Opens DIR/messaging.db, making its table of servers when missing.
  static Result<MailAccountSettings> Open(const std::filesystem::path& messagingFile);
  MailAccountSettings(MailAccountSettings&&) noexcept;
  MailAccountSettings& operator=(MailAccountSettings&&) noexcept;
  ~MailAccountSettings();

  // The server of the account (a store's exact name); none for the embedded folder.
  Result<std::optional<MailAccountServer>> Read(std::u16string_view account);
  Result<void> Write(std::u16string_view account, const MailAccountServer& server);
  // Back to the embedded folder.
  Result<void> Remove(std::u16string_view account);

 private:
  explicit MailAccountSettings(SqliteDatabase database);

  SqliteDatabase database;
};

}  // namespace corv::device
