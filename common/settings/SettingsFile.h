// SettingsFile: the per-account settings in "Corvane.xml" beside the module that uses
// them, guarded across processes by SettingsFileMutex. The configuration program is
// its one writer; the configuration program, the service and the SMS rule client
// read it through one of three selections. The file is one run of UTF-8 bytes with no
// declaration, no byte-order mark and no white space between tags; a reader also
// takes a file that an editor saved with a byte-order mark or an encoding
// declaration, and refuses one that is not well-formed XML.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/Types.h"
#include "settings/AccountSettings.h"

namespace corv {

// Which account elements a reader takes.
enum class AccountSelection {
  All,          // /corvane-settings/account
  AutoSend,     // /corvane-settings/account[@autosend != "0"]
  AutoReceive,  // /corvane-settings/account[@autoreceive != "0"]
};

enum class ReadResult {
  Success,
  // The lock was not had within the wait limit; nothing was read.
  LockTimeout,
  // The file is missing, empty or malformed, or the selection failed.
  Failed,
};

// What the service and the SMS rule client wait for the lock.
inline constexpr DWORD kSettingsFileWaitLimit = 30000;

class SettingsFile {
 public:
  // modulePath is the device path of the program or library that uses the file.
  SettingsFile(const Platform& platform, std::u16string_view modulePath);

  // The device path of the file.
  const std::u16string& Path() const { return path; }

  // Hands each selected account, in document order, to action while the lock is held.
  ReadResult ReadAccounts(AccountSelection selection, DWORD waitLimit,
                          const std::function<void(const AccountSettings&)>& action);

  // Hands each selected account of the file's bytes to action, as ReadAccounts does;
  // for a copy of the file read elsewhere.
  static ReadResult ParseAccounts(std::string_view bytes, AccountSelection selection,
                                  const std::function<void(const AccountSettings&)>& action);

  // Writes the entries that have a store and are monitored, in their order. The new
  // file is written beside the old one and replaces it by a rename under the lock, so
  // that a reader, even after a crash of the writer, finds one whole file. Reports
  // nothing.
  void WriteAccounts(const std::vector<AccountEntry>& entries);

 private:
  // The bytes WriteAccounts writes for the entries.
  static std::string Format(const std::vector<AccountEntry>& entries);

  const Platform& platform;
  std::u16string path;
};

}  // namespace corv
