/*
 * Checks whether a moment lies inside a daily sleep window, when that window ends, and how its
 * four numbers pack into one DWORD. Each table row sets a fixed clock and a window, and
 * SleepWindowEnd answers with a time, or with no value when the sync need not wait.
 */
#include <gtest/gtest.h>

#include "device/system/clock/DeviceClock.h"
#include "smstrigger/SyncOrDeferAccount.h"
#include "support/FixedClock.h"

namespace corv {
namespace {

using test::At;

struct WindowCase {
  const char* name;
  SleepWindow window;
  SYSTEMTIME now;
  // The run time "YYYY-MM-DDTHH:MM:SS" or "" when the sync runs at once.
  const char* runAt;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class SleepWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(SleepWindowTest, DecidesDeferralAndRunTime) {
  const WindowCase& c = GetParam();
  test::FixedClock clock(c.now);
  auto end = SleepWindowEnd(clock, c.now, c.window);
  if (*c.runAt == 0) {
    // The streamed text is evaluated just when the expectation fails, that is when end holds a
    // value, so an empty end is not dereferenced here.
    EXPECT_FALSE(end.has_value()) << device::DeviceClock::FormatIso(TicksOf(*end));
  } else {
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(device::DeviceClock::FormatIso(TicksOf(*end), false), c.runAt);
  }
}

// From 23:00 until 06:30, from 01:00 until 05:00, and 22:00 to 22:00.
constexpr SleepWindow kNight{23, 0, 6, 30};
// Unlike kNight this window does not cross midnight, so its end falls on the day of now.
constexpr SleepWindow kEarly{1, 0, 5, 0};
constexpr SleepWindow kNone{22, 0, 22, 0};

// Both bounds are exclusive: 01:00:00.000 is outside kEarly and one millisecond later is inside.
// The end takes hour and minute from the window but keeps the seconds of now, so 23:59:59 on 31
// December gives 06:30:59 on 1 January. An hour above 23 or a minute above 59 cancels the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, SleepWindowTest,
    testing::Values(
        WindowCase{"EveningDefersToTomorrowMorning", kNight, At(2026, 12, 22, 23, 30),
                   "2026-12-23T06:30:00"},
        WindowCase{"NightDefersToThisMorning", kNight, At(2026, 12, 23, 2, 0),
                   "2026-12-23T06:30:00"},
        WindowCase{"NoonSyncsAtOnce", kNight, At(2026, 12, 23, 12, 0), ""},
        WindowCase{"TomorrowAcrossTheYearsEnd", kNight, At(2026, 12, 31, 23, 59, 59),
                   "2027-01-01T06:30:59"},
        WindowCase{"SecondsOfNowAreKept", kNight, At(2026, 12, 22, 23, 30, 17, 250),
                   "2026-12-23T06:30:17"},
        WindowCase{"InsideSameDayWindow", kEarly, At(2026, 3, 4, 3, 0), "2026-03-04T05:00:00"},
        WindowCase{"AtUntilExactlyIsOutside", kEarly, At(2026, 3, 4, 5, 0), ""},
        WindowCase{"AfterUntilIsOutside", kEarly, At(2026, 3, 4, 5, 1), ""},
        WindowCase{"BeforeFromIsOutside", kEarly, At(2026, 3, 4, 0, 30), ""},
        WindowCase{"AtFromExactlyIsOutside", kEarly, At(2026, 3, 4, 1, 0), ""},
        WindowCase{"JustAfterFromIsInside", kEarly, At(2026, 3, 4, 1, 0, 0, 1),
                   "2026-03-04T05:00:00"},
        WindowCase{"EqualBoundsAreNoWindow", kNone, At(2026, 3, 4, 22, 0, 30), ""},
        WindowCase{"HourAbove23IsNoWindow", SleepWindow{30, 0, 6, 0}, At(2026, 3, 4, 2, 0), ""},
        WindowCase{"MinuteAbove59IsNoWindow", SleepWindow{1, 0, 5, 99}, At(2026, 3, 4, 3, 0), ""}),
    [](const testing::TestParamInfo<WindowCase>& param) { return param.param.name; });

TEST(SleepWindow, PacksAsTheOptionsDialogStoresIt) {
  // From the high byte down: 07 is until hour 7, 00 until minute 0, 16 from hour 22 and 1E from
  // minute 30.
  EXPECT_EQ((SleepWindow{22, 30, 7, 0}.Pack()), 0x0700161Eu);
  SleepWindow unpacked = SleepWindow::Unpack(0x0700161E);
  EXPECT_EQ(unpacked.fromHour, 22u);
  EXPECT_EQ(unpacked.fromMinute, 30u);
  EXPECT_EQ(unpacked.untilHour, 7u);
  EXPECT_EQ(unpacked.untilMinute, 0u);
}

}  // namespace
}  // namespace corv
