// MailServer: the embedded mail server of one account, the folder
// DIR/mailserver/ACCOUNT/. new/ holds the messages waiting for the device as .eml
// files, cur/ those the device has downloaded (kept for a full download later),
// sent/ what the device sent, rejected/ files that are no mail. A file is put in
// place by a rename, so the transport never reads half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"

namespace corv::device {

class CORV_SYSTEM_API MailServer {
 public:
  MailServer(const DeviceRoot& root, std::u16string_view account);

  // Makes the server's folders.
  Result<void> Create() const;
  const std::filesystem::path& Folder() const { return folder; }

  // A new message waiting on the server; gives its file name.
  Result<std::string> Arrive(std::string_view eml) const;
  // A message the device sends; gives its file name in sent/.
  Result<std::string> AcceptSent(std::string_view eml) const;
  // The file names in new/, oldest first.
  Result<std::vector<std::string>> Waiting() const;
  // The full size of a waiting file.
  Result<std::uintmax_t> WaitingSize(const std::string& name) const;
  // A waiting file, whole or its first limit bytes.
  Result<std::string> ReadWaiting(const std::string& name, std::optional<std::size_t> limit) const;
  // Moves a downloaded file from new/ to cur/.
  Result<void> Keep(const std::string& name) const;
  // A downloaded file of cur/.
  Result<std::string> ReadKept(const std::string& name) const;
  // Moves a file that is no mail from new/ to rejected/.
  Result<void> Reject(const std::string& name) const;

 private:
  Result<std::string> Place(const std::filesystem::path& into, std::string_view eml) const;
  Result<void> CheckName() const;

  std::filesystem::path folder;
  std::string account;
};

}  // namespace corv::device
