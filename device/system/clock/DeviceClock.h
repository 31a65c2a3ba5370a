// DeviceClock: the device's own time, the host's clock plus the offset kept in the
// device's settings, seen in the device's time zone. Every time function of the
// contracts reads it; timers and waits use real elapsed time instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/system/Export.h"
#include "device/system/clock/DeviceConfig.h"
#include "platform/Clock.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceClock final : public Clock {
 public:
  explicit DeviceClock(DeviceConfig& config);

  void GetLocalTime(SYSTEMTIME* time) override;
  void GetSystemTime(SYSTEMTIME* time) override;
  BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) override;
  BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) override;
  BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) override;
  BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) override;
  DWORD GetTickCount() override;
  // GetTickCount's value without a clock object, for message times and timers.
  static DWORD TickCount();

  // The device's UTC time in ticks since 1601.
  std::int64_t NowUtcTicks();
  // The device's local time in ticks since 1601.
  std::int64_t NowLocalTicks();
  // UTC ticks to local ticks in the device's zone, and back (a local time that the
  // zone skips or repeats is resolved as the host's mktime does).
  static std::int64_t LocalFromUtc(std::int64_t utcTicks);
  static std::int64_t UtcFromLocal(std::int64_t localTicks);

  // Sets the device's local time; moves the offset in the device's settings.
  Result<void> SetLocalTime(std::int64_t localTicks);
  // Moves the device's time by a number of milliseconds.
  Result<void> Advance(std::int64_t milliseconds);

  // "YYYY-MM-DDTHH:MM:SS.mmm" of local ticks, the journal's form.
  static std::string FormatIso(std::int64_t ticks, bool withMilliseconds = true);
  // Local ticks of "YYYY-MM-DDTHH:MM[:SS[.mmm]]" (a space may stand for the T), the
  // journal's form and the command line's; none for any other text or a date that
  // does not exist.
  static std::optional<std::int64_t> ParseIso(std::string_view text);

 private:
  DeviceConfig& config;
};

}  // namespace corv::device
