// The nightly sleep window as SleepTime packs it: the From bound in the low 16 bits
// (minute, then hour) and the Until bound in the high 16 bits, local times of day.
#pragma once

#include "platform/Types.h"

namespace corv {

struct SleepWindow {
  unsigned fromHour = 0;
  unsigned fromMinute = 0;
  unsigned untilHour = 0;
  unsigned untilMinute = 0;

  static SleepWindow Unpack(DWORD sleepTime) {
    return {(sleepTime >> 8) & 0xFF, sleepTime & 0xFF, (sleepTime >> 24) & 0xFF,
            (sleepTime >> 16) & 0xFF};
  }
  DWORD Pack() const {
    return ((untilHour & 0xFF) << 24) | ((untilMinute & 0xFF) << 16) | ((fromHour & 0xFF) << 8) |
           (fromMinute & 0xFF);
  }
};

}  // namespace corv
