// The dates of mail header fields, read strictly: a Date field that does not say
// plainly when it was written gives no date, rather than a time hours off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/system/Export.h"

namespace corv::device {

// RFC 5322 dates: "Tue, 22 Dec 2026 23:30:05 +0100" to UTC ticks, and back (in UTC).
CORV_SYSTEM_API std::optional<std::int64_t> ParseMailDate(std::string_view text);
CORV_SYSTEM_API std::string FormatMailDate(std::int64_t utcTicks);

}  // namespace corv::device
