// ProxyClock: a Clock that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Clock.h"

namespace corv::test {

class ProxyClock : public Clock {
 public:
  explicit ProxyClock(Clock& inner) : inner(inner) {}

  void GetLocalTime(SYSTEMTIME* time) override { inner.GetLocalTime(time); }
  void GetSystemTime(SYSTEMTIME* time) override { inner.GetSystemTime(time); }
  BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) override {
    return inner.SystemTimeToFileTime(time, fileTime);
  }
  BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) override {
    return inner.FileTimeToSystemTime(fileTime, time);
  }
  BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) override {
    return inner.FileTimeToLocalFileTime(fileTime, localFileTime);
  }
  BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) override {
    return inner.LocalFileTimeToFileTime(localFileTime, fileTime);
  }
  DWORD GetTickCount() override { return inner.GetTickCount(); }

 protected:
  Clock& inner;
};

}  // namespace corv::test
