/*
 * Checks the device's date, time, string comparison and code page functions against expected
 * texts. The helpers call them with the user's default locale, which follows the locale name in
 * the device's settings, so a test switches language by updating those settings first. Tests that
 * don't switch rely on the fixture's initial locale, whose times are in the 12-hour form.
 */
#include "device/system/clock/DeviceLocale.h"

#include <gtest/gtest.h>

#include "device/system/kernel/DeviceKernel.h"
#include "support/DeviceFixture.h"
#include "support/FixedClock.h"

namespace corv {
namespace {

using test::At;

class DeviceLocaleTest : public test::DeviceFixture {
 protected:
  // The change goes through the device's own config, so the next formatting call has to pick it up
  // without the device being rebuilt.
  void UseLocale(const std::string& name) {
    ASSERT_TRUE(
        device->Config().Update([&](device::DeviceSettings& settings) { settings.locale = name; }));
  }
  // A null picture selects the locale's own format as chosen by the flags. The buffer starts
  // zeroed, so a failed call is reported here and yields an empty string rather than stray
  // characters.
  std::u16string Date(DWORD flags, SYSTEMTIME when, const char16_t* picture = nullptr) {
    char16_t text[260] = {};
    EXPECT_GT(locale().GetDateFormatW(LOCALE_USER_DEFAULT, flags, &when, picture, text, 260), 0);
    return text;
  }
  std::u16string Time(DWORD flags, SYSTEMTIME when, const char16_t* picture = nullptr) {
    char16_t text[260] = {};
    EXPECT_GT(locale().GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &when, picture, text, 260), 0);
    return text;
  }
  std::u16string Info(LCTYPE type) {
    char16_t text[64] = {};
    EXPECT_GT(locale().GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 64), 0);
    return text;
  }
  Locale& locale() { return *device->GetPlatform().locale; }
};

TEST_F(DeviceLocaleTest, FormatsByTheDevicesLocale) {
  SYSTEMTIME evening = At(2026, 12, 22, 22, 5, 9);
  // The weekday is filled in to agree with the date: 22 December 2026 is a Tuesday (2) and 3
  // January 2027 a Sunday (0).
  evening.wDayOfWeek = 2;
  SYSTEMTIME morning = At(2027, 1, 3, 7, 0, 0);
  morning.wDayOfWeek = 0;
  struct Case {
    const char* locale;
    std::u16string shortDate, time, timeNoSeconds, morningTime, itime, itlzero;
  } cases[] = {
      {"en-US", u"12/22/26", u"10:05:09 PM", u"10:05 PM", u"7:00 AM", u"0", u"0"},
      {"en-GB", u"22/12/26", u"22:05:09", u"22:05", u"07:00", u"1", u"1"},
      {"de-DE", u"22.12.26", u"22:05:09", u"22:05", u"07:00", u"1", u"1"},
  };
  // The morning time shows the leading-zero setting at work: "7:00 AM" where LOCALE_ITLZERO is 0,
  // "07:00" where it is 1. LOCALE_ITIME tells the 12-hour clock (0) from the 24-hour one (1).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    UseLocale(c.locale);
    EXPECT_EQ(Date(DATE_SHORTDATE, evening), c.shortDate);
    EXPECT_EQ(Time(0, evening), c.time);
    EXPECT_EQ(Time(TIME_NOSECONDS, evening), c.timeNoSeconds);
    EXPECT_EQ(Time(TIME_NOSECONDS, morning), c.morningTime);
    EXPECT_EQ(Info(LOCALE_ITIME), c.itime);
    EXPECT_EQ(Info(LOCALE_ITLZERO), c.itlzero);
    EXPECT_EQ(Info(LOCALE_STIME), u":");
  }
  UseLocale("de-DE");
  EXPECT_EQ(Date(DATE_LONGDATE, evening), u"Dienstag, 22. Dezember 2026");
}

TEST_F(DeviceLocaleTest, FillsPicturesWithQuotedText) {
  SYSTEMTIME when = At(2026, 12, 22, 22, 0, 0);
  // The pictures the options dialog builds for its time pickers.
  EXPECT_EQ(Time(0, when, u"'From: 'h':'mm tt"), u"From: 10:00 PM");
  // Text between single quotes is copied as it is, so the letters of "Until" are not taken for
  // picture codes.
  EXPECT_EQ(Time(0, when, u"'Until: 'HH':'mm"), u"Until: 22:00");
  // Midnight is hour 12 on the 12-hour clock, so 0:07 becomes 12:07 AM.
  EXPECT_EQ(Time(0, At(2026, 12, 22, 0, 7), u"hh:mm tt"), u"12:07 AM");
  // Two single quotes inside quoted text stand for one apostrophe.
  EXPECT_EQ(Time(0, when, u"'It''s 'H"), u"It's 22");
  // The flags override the picture: h gives 22 instead of 10, and the marker goes together with
  // the space before it.
  EXPECT_EQ(Time(TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, when, u"h:mm tt"), u"22:00");
  EXPECT_EQ(Date(0, when, u"yyyy-MM-dd"), u"2026-12-22");
}

TEST_F(DeviceLocaleTest, ReportsSizesAndRefusesShortBuffers) {
  SYSTEMTIME when = At(2026, 12, 22, 22, 0, 0);
  // A size of 0 asks for the length needed: "10:00 PM" has 8 characters, and the terminating NUL
  // makes 9.
  EXPECT_EQ(
      locale().GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &when, nullptr, nullptr, 0), 9);
  char16_t small[4];
  // With seconds the text needs 12 characters including the NUL, so 4 are too few, and the reason
  // is left in the thread's last error.
  EXPECT_EQ(locale().GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &when, nullptr, small, 4), 0);
  EXPECT_EQ(device->Kernel().GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SYSTEMTIME bad = At(2026, 12, 22, 25, 0, 0);
  EXPECT_EQ(locale().GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, small, 4), 0);
  EXPECT_EQ(locale().GetLocaleInfoW(0x041F, LOCALE_STIME, small, 4),
            0);  // a locale the device lacks
}

TEST_F(DeviceLocaleTest, ComparesWithCaseCountingUnlessIgnored) {
  EXPECT_EQ(locale().CompareStringW(LOCALE_USER_DEFAULT, 0, u"ActiveSync", -1, u"ActiveSync", -1),
            CSTR_EQUAL);
  // Case only decides between strings that are otherwise equal, with the small letter sorting
  // after the capital. "apple" before "Banana" below shows that letters come first; by bare
  // character codes, B (0x42) would precede a (0x61).
  EXPECT_EQ(locale().CompareStringW(LOCALE_USER_DEFAULT, 0, u"activesync", -1, u"ActiveSync", -1),
            CSTR_GREATER_THAN);
  EXPECT_EQ(locale().CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"activesync", -1,
                                    u"ActiveSync", -1),
            CSTR_EQUAL);
  EXPECT_EQ(locale().CompareStringW(LOCALE_USER_DEFAULT, 0, u"apple", -1, u"Banana", -1),
            CSTR_LESS_THAN);
}

// The bytes from 0x80 up need the Windows-1252 table: 0x80 is the euro sign and 0x93 and 0x94 are
// curly quotes, none of which keep their value in UTF-16.
TEST_F(DeviceLocaleTest, ConvertsTheAnsiCodePage) {
  const char text[] = "Caf\xE9 \x80 \x93x\x94";
  char16_t out[32] = {};
  int written = locale().MultiByteToWideChar(CP_ACP, 0, text, -1, out, 32);
  EXPECT_EQ(written, 11);  // with the NUL
  EXPECT_EQ(std::u16string(out), u"Caf\u00e9 \u20ac \u201cx\u201d");
  // With an explicit length no NUL is added to the count, so four bytes need exactly four
  // characters.
  EXPECT_EQ(locale().MultiByteToWideChar(CP_ACP, 0, text, 4, nullptr, 0), 4);
}

}  // namespace
}  // namespace corv
