// The date-time picker's format strings, as the platform writes them: h hh H HH for
// the hour (12- or 24-hour clock, with or without a leading zero), m mm, s ss, t tt
// (A/P, AM/PM), d dd ddd dddd, M MM MMM MMMM, y yy yyyy; text between single quotes
// is literal ('' is a quote); any other character stands for itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corv::device {

// Where a field stands in the formatted text: its first character and one past its
// last (UTF-16 positions); start == end when the format has no such field.
struct FieldSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Where the hour and the minute stand in a formatted text.
struct TimeFieldSpans {
  FieldSpan hour;
  FieldSpan minute;
};

// The time in the format; spans, when given, receives where the hour and the minute
// came out (the first of each, when a format names one twice).
std::u16string FormatDateTime(std::u16string_view format, const SYSTEMTIME& time,
                              TimeFieldSpans* spans = nullptr);

}  // namespace corv::device
