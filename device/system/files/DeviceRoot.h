// DeviceRoot: the folder that is one emulated device, and the mapping between device
// paths ("\Program Files\Corvane\CorvN.exe") and host paths inside its object store
// (DIR/fs). A device path that would leave the object store is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceRoot {
 public:
  explicit DeviceRoot(std::filesystem::path root);

  // The device named on the command line, else $CORVANE_DEVICE, else
  // ~/.local/share/corvane/device.
  static std::filesystem::path Locate(const std::optional<std::filesystem::path>& option);

  const std::filesystem::path& Root() const { return root; }
  std::filesystem::path FsDir() const { return root / "fs"; }
  std::filesystem::path RunDir() const { return root / "run"; }
  std::filesystem::path RegistryFile() const { return root / "registry.db"; }
  std::filesystem::path MessagingFile() const { return root / "messaging.db"; }
  std::filesystem::path StateFile() const { return root / "device.db"; }
  std::filesystem::path ConfigFile() const { return root / "device.json"; }
  std::filesystem::path JournalFile() const { return root / "journal.jsonl"; }
  std::filesystem::path MailServerDir() const { return root / "mailserver"; }
  std::filesystem::path HostLockFile() const { return root / "host.lock"; }
  std::filesystem::path HostLogFile() const { return root / "host.log"; }

  // True when the folder holds a device made by `corvdevice init`.
  bool Exists() const;

  // The host path of an absolute device path. Components are matched without regard
  // to case against what exists; the rest is taken as written. Refused: relative
  // paths, "." and ".." components, NUL characters, and paths that lead out of the
  // object store through a link.
  Result<std::filesystem::path> ToHostPath(std::u16string_view devicePath) const;

  // The device path of a host path inside the object store; none for a path outside.
  std::optional<std::u16string> ToDevicePath(const std::filesystem::path& hostPath) const;

 private:
  std::filesystem::path root;
};

}  // namespace corv::device
