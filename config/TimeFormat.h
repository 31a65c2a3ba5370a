// The sleep window pickers' format, built from the user's locale: the hour as the
// locale writes it (12- or 24-hour clock, with or without a leading zero), the
// locale's time separator as literal text, the minutes, and AM/PM on a 12-hour clock.
#pragma once

#include <string>

#include "platform/Locale.h"

namespace corv::config {

// At most 64 characters, e.g. "h':'mm tt" or "HH':'mm".
std::u16string BuildTimeFormat(Locale& locale);

}  // namespace corv::config
