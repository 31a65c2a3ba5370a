// DeviceConfig: the device's own settings in DIR/device.json (clock offset, time
// zone, locale, mail download limit). Readers in every process see a change at their
// next read; a change replaces the file by a rename, so a reader never finds it half
// written, and changes from several processes are serialised by a lock file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

struct DeviceSettings {
  // Device time minus host time, in milliseconds.
  std::int64_t clockOffsetMs = 0;
  // IANA name such as "Europe/Berlin"; empty means the host's zone.
  std::string timeZone;
  // The device's locale for dates, times and numbers.
  std::string locale = "en-US";
  // Messages larger than this arrive as headers only.
  std::int64_t mailSizeLimitKb = 50;
};

class CORV_SYSTEM_API DeviceConfig {
 public:
  explicit DeviceConfig(std::filesystem::path file);

  // Writes a new settings file.
  static Result<void> Create(const std::filesystem::path& file, const DeviceSettings& settings);

  // The current settings; a missing or unreadable file gives the defaults.
  DeviceSettings Read();
  // Reads, changes and writes the settings as one step across processes.
  Result<void> Update(const std::function<void(DeviceSettings&)>& change);

 private:
  std::filesystem::path file;
  std::mutex mutex;
  struct Stamp {
    std::int64_t mtime = -1;
    std::int64_t size = -1;
    std::uint64_t inode = 0;
    bool operator==(const Stamp&) const = default;
  } cachedStamp;
  DeviceSettings cached;
};

}  // namespace corv::device
