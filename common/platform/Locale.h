// The locale contract: the device locale's date and time formats, its settings, its
// string comparison, and its ANSI code page.
#pragma once

#include "platform/Types.h"

using LCID = DWORD;
using LCTYPE = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_ITIME = 0x0023;
inline constexpr LCTYPE LOCALE_ITLZERO = 0x0025;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;

inline constexpr DWORD DATE_SHORTDATE = 0x00000001;
inline constexpr DWORD DATE_LONGDATE = 0x00000002;
inline constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
inline constexpr DWORD TIME_NOSECONDS = 0x00000002;
inline constexpr DWORD TIME_NOTIMEMARKER = 0x00000004;
inline constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

namespace corv {

class Locale {
 public:
  virtual ~Locale() = default;

  // A setting of the locale as text; gives the characters written with the NUL, or
  // with a size of 0 the characters needed; 0 on failure.
  virtual int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) = 0;
  // A date in the locale's short or long form (format null), or in the given
  // picture ("dd/MM/yyyy"); the characters written with the NUL, 0 on failure.
  virtual int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                             LPWSTR out, int size) = 0;
  // A time of day in the locale's form (format null) or the given picture
  // ("hh:mm:ss tt"); TIME_NOSECONDS leaves out the seconds and their separator.
  virtual int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format,
                             LPWSTR out, int size) = 0;
  // Compares two texts (length -1: up to the NUL) by the locale's rules; gives
  // CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, 0 on failure.
  virtual int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int lengthA, LPCWSTR b,
                             int lengthB) = 0;
  // Converts text of a code page (CP_ACP: the device's ANSI code page, Windows-1252;
  // CP_UTF8) to UTF-16, as the platform does.
  virtual int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length,
                                  LPWSTR out, int size) = 0;
};

}  // namespace corv
