// A FILETIME as one signed count of 100-ns ticks since 1 January 1601, for
// arithmetic and comparison.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace corv {

inline constexpr std::int64_t kTicksPerMillisecond = 10000;
inline constexpr std::int64_t kTicksPerSecond = 10000000;
inline constexpr std::int64_t kTicksPerDay = 864000000000;

inline std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

inline FILETIME FileTimeOf(std::int64_t ticks) {
  auto bits = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFF), static_cast<DWORD>(bits >> 32)};
}

}  // namespace corv
