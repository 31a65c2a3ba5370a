/*
 * Checks the calendar arithmetic between broken-down fields and 100-nanosecond ticks counted from
 * 1601, then the device clock built on it, then the command line that sets and moves that clock.
 * The clock tests go through a config file in a temporary device, which is how separate clock
 * objects and separate commands come to agree on the time. Since the clock runs on between two
 * calls, readings are checked against bounds or text prefixes and not for equality.
 */
#include "device/system/clock/DeviceClock.h"

#include <gtest/gtest.h>

#include "support/Corvdevice.h"
#include "support/FixedClock.h"
#include "support/TempDevice.h"

namespace corv {
namespace {

using test::At;

// The third case works out as 155583 whole days plus 84605.12 seconds, which is 23:30:05.120. Day
// 0 was a Monday (1), and 155583 leaves 1 when divided by 7, hence Tuesday (2).
TEST(Calendar, ConvertsFieldsAndTicks) {
  struct Case {
    SYSTEMTIME fields;
    std::int64_t ticks;
    WORD dayOfWeek;
  } cases[] = {
      {At(1601, 1, 1, 0, 0), 0, 1},
      {At(1970, 1, 1, 0, 0), device::kUnixEpochTicks, 4},
      {At(2026, 12, 22, 23, 30, 5, 120), 134424558051200000, 2},
      {At(2028, 2, 29, 12, 0), 134799120000000000, 2},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(device::TicksFromFields(c.fields), c.ticks);
    auto back = device::FieldsFromTicks(c.ticks);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->wDayOfWeek, c.dayOfWeek);
    // Going back to the same ticks shows that no field was lost on the way, the 120 milliseconds
    // included.
    EXPECT_EQ(device::TicksFromFields(*back), c.ticks);
  }
}

TEST(Calendar, RefusesFieldsOutOfRange) {
  // Each entry breaks one limit: 29 February outside a leap year (2028 passes above), month 13,
  // day 0, hour 24, minute 60, a year before the count begins, and 1000 milliseconds.
  for (SYSTEMTIME bad :
       {At(2026, 2, 29, 0, 0), At(2026, 13, 1, 0, 0), At(2026, 1, 0, 0, 0), At(2026, 1, 1, 24, 0),
        At(2026, 1, 1, 0, 60), At(1600, 12, 31, 0, 0), At(2026, 1, 1, 0, 0, 0, 1000)}) {
    EXPECT_FALSE(device::TicksFromFields(bad).has_value())
        << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay << " " << bad.wHour << ":"
        << bad.wMinute;
  }
  EXPECT_FALSE(device::FieldsFromTicks(-1).has_value());
}

TEST(DeviceClock, SetAndAdvanceMoveOnlyTheDevicesTime) {
  test::TempDevice temp;
  device::DeviceConfig config(temp.Root().ConfigFile());
  device::DeviceClock clock(config);
  std::int64_t target = *device::TicksFromFields(At(2026, 12, 22, 23, 30));
  ASSERT_TRUE(clock.SetLocalTime(target));
  std::int64_t now = clock.NowLocalTicks();
  EXPECT_GE(now, target);
  // The lower bound proves the time was set; the upper one leaves a slow machine a minute between
  // the two calls.
  EXPECT_LT(now - target, 60 * kTicksPerSecond);

  // Advance takes milliseconds while the readings are in ticks, so the same eight hours are
  // written with different factors.
  ASSERT_TRUE(clock.Advance(8 * 3600 * 1000));
  EXPECT_GE(clock.NowLocalTicks() - now, 8 * 3600 * kTicksPerSecond);

  // Another reader of the same device sees the change.
  device::DeviceConfig otherConfig(temp.Root().ConfigFile());
  device::DeviceClock other(otherConfig);
  EXPECT_GE(other.NowLocalTicks() - target, 8 * 3600 * kTicksPerSecond);

  SYSTEMTIME local, utc;
  clock.GetLocalTime(&local);
  clock.GetSystemTime(&utc);
  FILETIME localTime, utcTime, converted;
  ASSERT_TRUE(clock.SystemTimeToFileTime(&local, &localTime));
  ASSERT_TRUE(clock.SystemTimeToFileTime(&utc, &utcTime));
  ASSERT_TRUE(clock.FileTimeToLocalFileTime(&utcTime, &converted));
  // Local and UTC time were read one after the other, so after conversion they may differ by the
  // moment between the reads, but not by a time zone's offset.
  EXPECT_LT(std::llabs(TicksOf(converted) - TicksOf(localTime)), kTicksPerSecond);
}

TEST(ClockVerb, SetsShowsAndAdvances) {
  test::TempDevice temp;
  auto set = test::Corvdevice(temp, {"clock", "set", "2026-12-22 23:30"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // The prefix stops before the last digit and so accepts seconds 00 to 09.
  EXPECT_EQ(set.out.rfind("2026-12-22 23:30:0", 0), 0u) << set.out;
  auto advanced = test::Corvdevice(temp, {"clock", "advance", "1h30m"});
  ASSERT_EQ(advanced.exitCode, 0) << advanced.err;
  // 23:30 plus 1h30m crosses midnight, so the date has to move on too.
  EXPECT_EQ(advanced.out.rfind("2026-12-23 01:00:0", 0), 0u) << advanced.out;
  auto shown = test::Corvdevice(temp, {"clock"});
  EXPECT_EQ(shown.out.rfind("2026-12-23 01:00:", 0), 0u) << shown.out;
}

// Exit code 2 stands for arguments that can't be read. A duration needs a unit right after each
// number, so "10" and the trailing 30 of "1h30" are both refused.
TEST(ClockVerb, RefusesMalformedTimesAndDurations) {
  test::TempDevice temp;
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"clock", "set", "22.12.2026 23:30"},
        {"clock", "set", "2026-02-30 10:00"},
        {"clock", "advance", "5 minutes"},
        {"clock", "advance", "10"},
        {"clock", "advance", "1h30"}}) {
    auto result = test::Corvdevice(temp, arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.back();
    EXPECT_NE(result.err.find("corvdevice:"), std::string::npos);
  }
}

}  // namespace
}  // namespace corv
