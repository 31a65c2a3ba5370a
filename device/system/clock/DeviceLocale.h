// DeviceLocale: the device's locale (en-US unless the device was made with another,
// such as en-GB or de-DE): its date and time pictures and the platform's way of
// filling them, its string comparison, and Windows-1252 as its ANSI code page.
#pragma once

#include "device/system/Export.h"
#include "device/system/clock/DeviceConfig.h"
#include "platform/Kernel.h"
#include "platform/Locale.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceLocale final : public Locale {
 public:
  DeviceLocale(DeviceConfig& config, Kernel& kernel);

  // The locales the device knows.
  static bool IsKnown(const std::string& name);

  int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) override;
  int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                     int size) override;
  int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                     int size) override;
  int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int lengthA, LPCWSTR b,
                     int lengthB) override;
  int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, LPWSTR out,
                          int size) override;

  // One locale's pictures, separators and names.
  struct Data;

 private:
  const Data* DataOf(LCID locale);
  int Give(const std::u16string& text, LPWSTR out, int size);

  DeviceConfig& config;
  Kernel& kernel;
};

}  // namespace corv::device
