// The clock contract: the device's local and system (UTC) time and the platform's
// conversions between calendar times and file times.
#pragma once

#include "platform/Types.h"

namespace corv {

class Clock {
 public:
  virtual ~Clock() = default;

  // The device's local date and time, with milliseconds.
  virtual void GetLocalTime(SYSTEMTIME* time) = 0;
  // The device's date and time in UTC.
  virtual void GetSystemTime(SYSTEMTIME* time) = 0;
  // Calendar fields to 100-ns units since 1601; FALSE for fields out of range. No time
  // zone is applied.
  virtual BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) = 0;
  virtual BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) = 0;
  // UTC file time to the device's local file time, and back.
  virtual BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) = 0;
  virtual BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) = 0;
  // Milliseconds of real elapsed time since some fixed moment; not moved by setting
  // the device clock.
  virtual DWORD GetTickCount() = 0;
};

}  // namespace corv
