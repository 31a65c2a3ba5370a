/*
 * Turns a format string and a time into text in one pass from left to right. Each step takes
 * either a quoted run or a run of one repeated character; Field translates the run when the
 * character is a field letter, and otherwise it is copied. While the text grows, the positions of
 * the first hour and the first minute are noted for the caller. For 13:05, "h:mm tt" gives "1:05
 * PM" with the hour at 0 to 1 and the minute at 2 to 4.
 */
#include "device/system/window/controls/DateTimeFormat.h"

#include <array>
#include <optional>

namespace corv::device {
namespace {

constexpr std::array<const char16_t*, 7> kDayNames = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
constexpr std::array<const char16_t*, 12> kMonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};

// Pads with zeros but does not cut: 7 in two digits is "07", 2024 in one digit stays "2024".
std::u16string Number(int value, std::size_t digits) {
  std::u16string text;
  for (char c : std::to_string(value)) text.push_back(static_cast<char16_t>(c));
  while (text.size() < digits) text.insert(text.begin(), u'0');
  return text;
}

std::u16string Name(const char16_t* name, std::size_t repeat) {
  std::u16string text(name);
  // Three letters give the short name, "Sun"; four or more give the full one.
  return repeat == 3 ? text.substr(0, 3) : text;
}

// The text of one run of a format letter; none when the letter is not a field.
std::optional<std::u16string> Field(char16_t letter, std::size_t repeat, const SYSTEMTIME& time) {
  // Hours 0 and 12 both read 12 on the 12-hour clock, and 13 reads 1.
  int hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
  bool afternoon = time.wHour >= 12;
  switch (letter) {
    case u'h':
      return Number(hour12, repeat >= 2 ? 2 : 1);
    case u'H':
      return Number(time.wHour, repeat >= 2 ? 2 : 1);
    case u'm':
      return Number(time.wMinute, repeat >= 2 ? 2 : 1);
    case u's':
      return Number(time.wSecond, repeat >= 2 ? 2 : 1);
    case u't':
      return std::u16string(repeat >= 2 ? (afternoon ? u"PM" : u"AM") : (afternoon ? u"P" : u"A"));
    case u'd':
      // The remainder keeps the index inside the table whatever day the caller passes.
      if (repeat >= 3) return Name(kDayNames[time.wDayOfWeek % 7], repeat);
      return Number(time.wDay, repeat);
    case u'M':
      if (repeat >= 3) {
        // Months count from 1 and the table from 0: month 1 gives index 0, month 12 gives 11.
        // Adding 11 instead of subtracting 1 keeps month 0 from giving a negative index.
        return Name(kMonthNames[(time.wMonth + 11) % 12], repeat);
      }
      return Number(time.wMonth, repeat);
    case u'y':
      if (repeat >= 3) return Number(time.wYear, 4);
      return repeat == 2 ? Number(time.wYear % 100, 2) : Number(time.wYear % 100, 1);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::u16string FormatDateTime(std::u16string_view format, const SYSTEMTIME& time,
                              TimeFieldSpans* spans) {
  TimeFieldSpans found;
  std::u16string text;
  std::size_t at = 0;
  while (at < format.size()) {
    char16_t letter = format[at];
    if (letter == u'\'') {
      // A quoted run; '' inside or outside it is one quote.
      ++at;
      if (at < format.size() && format[at] == u'\'') {
        text.push_back(u'\'');
        ++at;
        continue;
      }
      // A quote that is not closed makes the rest of the format literal.
      while (at < format.size()) {
        if (format[at] == u'\'') {
          if (at + 1 < format.size() && format[at + 1] == u'\'') {
            text.push_back(u'\'');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        text.push_back(format[at++]);
      }
      continue;
    }
    std::size_t repeat = 1;
    while (at + repeat < format.size() && format[at + repeat] == letter) ++repeat;
    if (std::optional<std::u16string> field = Field(letter, repeat, time)) {
      FieldSpan* span = letter == u'h' || letter == u'H' ? &found.hour
                        : letter == u'm'                 ? &found.minute
                                                         : nullptr;
      // A field that was found has at least one character, so an empty span means that none was
      // noted yet; later ones leave it alone.
      if (span != nullptr && span->start == span->end) {
        *span = FieldSpan{text.size(), text.size() + field->size()};
      }
      text += *field;
    } else {
      // Separators and unknown letters come out as often as they were written.
      text.append(repeat, letter);
    }
    at += repeat;
  }
  if (spans != nullptr) *spans = found;
  return text;
}

}  // namespace corv::device
