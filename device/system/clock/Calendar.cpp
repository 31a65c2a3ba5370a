/*
 * Converts between calendar fields and 100 ns ticks by way of a day count. Both directions go
 * through days relative to 1970 and shift them to 1601, and both accept the same last year, 30827.
 */
#include "device/system/clock/Calendar.h"

namespace corv::device {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that a leap day falls at the end. 2000-02-29 becomes day 365
  // of year 1999, which gives yearOfEra 399, dayOfEra 146096 and the result 11016.
  year -= month <= 2;
  // Rounds down for negative years too, which keeps yearOfEra within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // March to July have 153 days, as have August to December; the formula spreads them over the
  // months with March as 0.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing. For the last day of an era, 146096, this gives 145999
  // / 365 = 399, where a plain division would give 400.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 10 and 11 are January and February, which belong to the next calendar
  // year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

// month must already be within 1 to 12, as it indexes the table.
unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> TicksFromFields(const SYSTEMTIME& time) {
  // The month is tested before DaysInMonth uses it. Year 30827 is the last whole year whose ticks
  // fit a signed 64-bit count.
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 ||
      time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 ||
      time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
    return std::nullopt;
  }
  std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) - DaysFromCivil(1601, 1, 1);
  return days * kTicksPerDay +
         ((time.wHour * 60 + time.wMinute) * 60 + time.wSecond) * kTicksPerSecond +
         time.wMilliseconds * kTicksPerMillisecond;
}

std::optional<SYSTEMTIME> FieldsFromTicks(std::int64_t ticks) {
  if (ticks < 0) return std::nullopt;
  std::int64_t days = ticks / kTicksPerDay;
  std::int64_t rest = ticks % kTicksPerDay;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days + DaysFromCivil(1601, 1, 1), year, month, day);
  // The largest 64-bit tick counts reach into 30828, which TicksFromFields would not take back.
  if (year > 30827) return std::nullopt;
  SYSTEMTIME time;
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  // 1601-01-01 was a Monday.
  time.wDayOfWeek = static_cast<WORD>((days + 1) % 7);
  time.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  time.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond) % 60);
  time.wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
  // Ticks below a millisecond are dropped, so a round trip through fields can come back up to 9999
  // ticks earlier.
  time.wMilliseconds = static_cast<WORD>(rest / kTicksPerMillisecond % 1000);
  return time;
}

}  // namespace corv::device
