/*
 * Assembles the time format from three settings of the user's locale.
 */
#include "config/TimeFormat.h"

#include <array>

#include "text/WideText.h"

namespace corv::config {
namespace {

constexpr std::size_t kLongestFormat = 64;

// A setting of the user's locale; empty when it cannot be read.
std::u16string LocaleSetting(Locale& locale, LCTYPE type) {
  std::array<char16_t, kLongestFormat> text{};
  if (locale.GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text.data(),
                            static_cast<int>(text.size())) == 0) {
    return {};
  }
  return std::u16string(WideView(text.data()));
}

}  // namespace

std::u16string BuildTimeFormat(Locale& locale) {
  // A setting that cannot be read comes back empty, which differs from "0", so a failed read gives
  // the leading zero and, below, the 24-hour clock.
  bool leadingZero = LocaleSetting(locale, LOCALE_ITLZERO) != u"0";
  bool twentyFourHours = LocaleSetting(locale, LOCALE_ITIME) != u"0";
  std::u16string hour = leadingZero ? u"hh" : u"h";
  if (twentyFourHours) hour = leadingZero ? u"HH" : u"H";
  // The quotes keep the separator literal: "h", ":" and "mm" give h':'mm.
  std::u16string format = hour + u"'" + LocaleSetting(locale, LOCALE_STIME) + u"'mm";
  if (!twentyFourHours) format += u" tt";
  return format.substr(0, kLongestFormat);
}

}  // namespace corv::config
