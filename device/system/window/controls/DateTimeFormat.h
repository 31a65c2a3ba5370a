// The date-time picker's format strings, as the platform writes them: h hh H HH for
// the hour (12- or 24-hour clock, with or without a leading zero), m mm, s ss, t tt
// (A/P, AM/PM), d dd ddd dddd, M MM MMM MMMM, y yy yyyy; text between single quotes
// is literal ('' is a quote); any other character stands for itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace corv::device {

std::u16string FormatDateTime(std::u16string_view format, const SYSTEMTIME& time);

}  // namespace corv::device
