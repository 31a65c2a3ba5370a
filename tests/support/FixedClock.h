// FixedClock: a clock whose local time stands still at a chosen moment, for rules
// that depend on the time of day. Conversions are the device's own.
#pragma once

#include "device/system/clock/Calendar.h"
#include "device/system/clock/DeviceClock.h"
#include "platform/Clock.h"

namespace corv::test {

class FixedClock final : public Clock {
 public:
  explicit FixedClock(SYSTEMTIME localNow) : now(localNow) {}

  void Set(SYSTEMTIME localNow) { now = localNow; }

  void GetLocalTime(SYSTEMTIME* time) override { *time = now; }
  void GetSystemTime(SYSTEMTIME* time) override {
    *time =
        *device::FieldsFromTicks(device::DeviceClock::UtcFromLocal(*device::TicksFromFields(now)));
  }
  BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) override {
    auto ticks = device::TicksFromFields(*time);
    if (!ticks) return FALSE;
    *fileTime = FileTimeOf(*ticks);
    return TRUE;
  }
  BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) override {
    auto fields = device::FieldsFromTicks(TicksOf(*fileTime));
    if (!fields) return FALSE;
    *time = *fields;
    return TRUE;
  }
  BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* local) override {
    *local = FileTimeOf(device::DeviceClock::LocalFromUtc(TicksOf(*fileTime)));
    return TRUE;
  }
  BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* fileTime) override {
    *fileTime = FileTimeOf(device::DeviceClock::UtcFromLocal(TicksOf(*local)));
    return TRUE;
  }
  DWORD GetTickCount() override { return 0; }

 private:
  SYSTEMTIME now;
};

// A calendar time from its fields, with milliseconds 0 unless given.
inline SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second = 0,
                     WORD milliseconds = 0) {
  SYSTEMTIME time;
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = milliseconds;
  return time;
}

}  // namespace corv::test
