/*
 * Derives the device's time from the host's clock and the stored offset, and converts it between
 * UTC, local time, fields and text. Reading goes from HostUtcTicks through UtcAtOffset to
 * NowUtcTicks, and from there to local time and fields. SetLocalTime and Advance do not touch the
 * host's clock: they store a new offset through DeviceConfig, after checking with the same
 * UtcAtOffset that the resulting time can be shown. TickCount stands apart and ignores the offset.
 */
#include "device/system/clock/DeviceClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include "device/system/clock/Calendar.h"

namespace corv::device {
namespace {

std::int64_t HostUtcTicks() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // One microsecond is 10 ticks, so host time moves in steps of 10 ticks.
  return kUnixEpochTicks +
         std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10;
}

// Floor division, so that times before 1970 split into seconds correctly.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // C++ division rounds towards zero, so 1 is taken off when there is a remainder and the signs
  // differ: FloorDiv(-1, 10) is 0 - 1 = -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The last moment a SYSTEMTIME can show, the end of the year 30827; the first is
// tick 0, the start of 1601.
std::int64_t LastTick() {
  // The third member is the day of the week, which TicksFromFields does not read, so 0 will do.
  static const std::int64_t last = *TicksFromFields(SYSTEMTIME{30827, 12, 0, 31, 23, 59, 59, 999});
  return last;
}

bool InRange(std::int64_t ticks) { return ticks >= 0 && ticks <= LastTick(); }

// The device's UTC time now with this offset; none when it, or the local time, falls
// outside what the platform's times can show.
std::optional<std::int64_t> UtcAtOffset(std::int64_t offsetMs) {
  std::int64_t offsetTicks = 0;
  std::int64_t utc = 0;
  // The order matters: each test runs only if the ones before it passed, so LocalFromUtc sees only
  // a time already known to be in range.
  if (__builtin_mul_overflow(offsetMs, kTicksPerMillisecond, &offsetTicks) ||
      __builtin_add_overflow(HostUtcTicks(), offsetTicks, &utc) || !InRange(utc) ||
      !InRange(DeviceClock::LocalFromUtc(utc))) {
    return std::nullopt;
  }
  return utc;
}

Result<void> RefuseOutOfRange() {
  return Error{"the device's clock would leave the years 1601 to 30827, which its times can show"};
}

}  // namespace

DeviceClock::DeviceClock(DeviceConfig& config) : config(config) {}

std::int64_t DeviceClock::NowUtcTicks() {
  // An offset stored out of range (by hand, or by an older device) holds the clock
  // at the edge rather than overflowing it.
  std::int64_t offsetMs = config.Read().clockOffsetMs;
  // A negative offset falls back to the start of 1601, any other to one day before the last tick.
  // That day leaves room for zones ahead of UTC, whose local time would otherwise pass the end.
  return UtcAtOffset(offsetMs).value_or(offsetMs < 0 ? 0 : LastTick() - kTicksPerDay);
}

std::int64_t DeviceClock::NowLocalTicks() { return LocalFromUtc(NowUtcTicks()); }

std::int64_t DeviceClock::LocalFromUtc(std::int64_t utcTicks) {
  std::int64_t unixTicks = utcTicks - kUnixEpochTicks;
  std::time_t seconds = static_cast<std::time_t>(FloorDiv(unixTicks, kTicksPerSecond));
  std::tm fields{};
  localtime_r(&seconds, &fields);
  // tm_gmtoff is the number of seconds east of UTC in force at that moment, daylight saving
  // included; two hours ahead adds 7200 seconds. Adding it to the original ticks keeps the
  // fraction of a second.
  return utcTicks + static_cast<std::int64_t>(fields.tm_gmtoff) * kTicksPerSecond;
}

std::int64_t DeviceClock::UtcFromLocal(std::int64_t localTicks) {
  std::int64_t unixTicks = localTicks - kUnixEpochTicks;
  std::int64_t seconds = FloorDiv(unixTicks, kTicksPerSecond);
  // Because the division rounds down, the fraction is never negative, even before 1970, and can
  // simply be added back at the end.
  std::int64_t fraction = unixTicks - seconds * kTicksPerSecond;
  std::time_t asUtc = static_cast<std::time_t>(seconds);
  std::tm fields{};
  // gmtime_r serves only to split the count into calendar fields; mktime then reads those fields
  // as local time.
  gmtime_r(&asUtc, &fields);
  // gmtime_r sets this to 0, which would make mktime read summer times as standard time. With -1
  // it works out for itself whether daylight saving applies.
  fields.tm_isdst = -1;
  std::time_t utc = mktime(&fields);
  return kUnixEpochTicks + static_cast<std::int64_t>(utc) * kTicksPerSecond + fraction;
}

// time must point to a valid structure; it is left as it was if the ticks have no calendar fields.
void DeviceClock::GetLocalTime(SYSTEMTIME* time) {
  if (auto fields = FieldsFromTicks(NowLocalTicks())) *time = *fields;
}

void DeviceClock::GetSystemTime(SYSTEMTIME* time) {
  if (auto fields = FieldsFromTicks(NowUtcTicks())) *time = *fields;
}

BOOL DeviceClock::SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
  if (time == nullptr || fileTime == nullptr) return FALSE;
  auto ticks = TicksFromFields(*time);
  if (!ticks) return FALSE;
  *fileTime = FileTimeOf(*ticks);
  return TRUE;
}

BOOL DeviceClock::FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
  if (time == nullptr || fileTime == nullptr) return FALSE;
  auto fields = FieldsFromTicks(TicksOf(*fileTime));
  if (!fields) return FALSE;
  *time = *fields;
  return TRUE;
}

// Uses the zone offset in force at the given time, not today's, so a winter time converted in
// summer gets the winter offset.
BOOL DeviceClock::FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr || TicksOf(*fileTime) < 0) return FALSE;
  *localFileTime = FileTimeOf(LocalFromUtc(TicksOf(*fileTime)));
  return TRUE;
}

BOOL DeviceClock::LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (fileTime == nullptr || localFileTime == nullptr || TicksOf(*localFileTime) < 0) return FALSE;
  *fileTime = FileTimeOf(UtcFromLocal(TicksOf(*localFileTime)));
  return TRUE;
}

DWORD DeviceClock::GetTickCount() { return TickCount(); }

DWORD DeviceClock::TickCount() {
  // The steady clock does not jump when the device's or the host's time is set. The DWORD wraps
  // after 2^32 ms, about 49.7 days, so intervals need unsigned subtraction: 5 - 4294967290 gives
  // 11.
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Result<void> DeviceClock::SetLocalTime(std::int64_t localTicks) {
  // Rounded up, so that the clock reads the time just set, not a moment before it.
  std::int64_t offsetTicks = UtcFromLocal(localTicks) - HostUtcTicks();
  // Negating before and after the floor division rounds up: 12345 ticks give -FloorDiv(-12345,
  // 10000) = 2 ms.
  std::int64_t offsetMs = -FloorDiv(-offsetTicks, kTicksPerMillisecond);
  if (!InRange(localTicks) || !UtcAtOffset(offsetMs)) return RefuseOutOfRange();
  return config.Update([&](DeviceSettings& settings) { settings.clockOffsetMs = offsetMs; });
}

Result<void> DeviceClock::Advance(std::int64_t milliseconds) {
  bool inRange = true;
  // The sum is formed inside Update, from the offset just read under its lock, so advances made by
  // several processes add up. The callback returns nothing, so a refusal leaves through inRange
  // and the settings stay unchanged. If the lock cannot be had, inRange stays true and Update's
  // own error is returned.
  auto updated = config.Update([&](DeviceSettings& settings) {
    std::int64_t offsetMs = 0;
    inRange = !__builtin_add_overflow(settings.clockOffsetMs, milliseconds, &offsetMs) &&
              UtcAtOffset(offsetMs).has_value();
    if (inRange) settings.clockOffsetMs = offsetMs;
  });
  if (!inRange) return RefuseOutOfRange();
  return updated;
}

std::string DeviceClock::FormatIso(std::int64_t ticks, bool withMilliseconds) {
  // Ticks that have no calendar fields print as all zeros, 0000-00-00T00:00:00.
  auto fields = FieldsFromTicks(ticks).value_or(SYSTEMTIME{});
  char text[48];
  if (withMilliseconds) {
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u.%03u", fields.wYear,
                  fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond,
                  fields.wMilliseconds);
  } else {
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u", fields.wYear, fields.wMonth,
                  fields.wDay, fields.wHour, fields.wMinute, fields.wSecond);
  }
  return text;
}

std::optional<std::int64_t> DeviceClock::ParseIso(std::string_view text) {
  static const std::regex form(
      R"((\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{3}))?)?)");
  std::match_results<std::string_view::const_iterator> match;
  // The whole text must match. The year has exactly four digits, so FormatIso's output for years
  // above 9999 is not read back.
  if (!std::regex_match(text.begin(), text.end(), match, form)) return std::nullopt;
  auto number = [&](int group) {
    // Seconds and milliseconds left out count as 0: "2024-05-01 08:30" means 08:30:00.000.
    return match[group].matched ? static_cast<WORD>(std::stoi(match[group].str())) : WORD{0};
  };
  SYSTEMTIME fields{};
  fields.wYear = number(1);
  fields.wMonth = number(2);
  fields.wDay = number(3);
  fields.wHour = number(4);
  fields.wMinute = number(5);
  fields.wSecond = number(6);
  fields.wMilliseconds = number(7);
  return TicksFromFields(fields);
}

}  // namespace corv::device
