// Calendar arithmetic on the platform's time scales: file times (100 ns since
// 1 January 1601) and calendar fields, without any time zone.
#pragma once

#include <cstdint>
#include <optional>

#include "base/FileTimeTicks.h"
#include "device/system/Export.h"
#include "platform/Types.h"

namespace corv::device {

// Ticks from 1601-01-01 to the Unix epoch.
inline constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

// Fields to ticks; none for fields out of range (month, day of month, hour, minute,
// second, milliseconds, years before 1601). The day of the week is not read.
CORV_SYSTEM_API std::optional<std::int64_t> TicksFromFields(const SYSTEMTIME& time);
// Ticks to fields, with the day of the week; none for negative ticks.
CORV_SYSTEM_API std::optional<SYSTEMTIME> FieldsFromTicks(std::int64_t ticks);

}  // namespace corv::device
