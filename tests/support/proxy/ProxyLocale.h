// ProxyLocale: a Locale that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Locale.h"

namespace corv::test {

class ProxyLocale : public Locale {
 public:
  explicit ProxyLocale(Locale& inner) : inner(inner) {}

  int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) override {
    return inner.GetLocaleInfoW(locale, type, data, size);
  }
  int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                     int size) override {
    return inner.GetDateFormatW(locale, flags, date, format, out, size);
  }
  int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                     int size) override {
    return inner.GetTimeFormatW(locale, flags, time, format, out, size);
  }
  int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int lengthA, LPCWSTR b,
                     int lengthB) override {
    return inner.CompareStringW(locale, flags, a, lengthA, b, lengthB);
  }
  int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, LPWSTR out,
                          int size) override {
    return inner.MultiByteToWideChar(codePage, flags, text, length, out, size);
  }

 protected:
  Locale& inner;
};

}  // namespace corv::test
