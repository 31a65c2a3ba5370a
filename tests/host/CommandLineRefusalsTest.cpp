// Numbers and folders on corvdevice's command line that it must refuse: each gets one
// line on stderr and exit status 2 (bad usage) or 1 (the device cannot do it), and the
// device is left as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "device/system/clock/DeviceClock.h"
#include "device/system/clock/DeviceConfig.h"
#include "support/Corvdevice.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

namespace fs = std::filesystem;

// Gives corvdevice amounts, dates and device folders at or beyond their limits and checks the
// refusal together with the state on disk. The settings file stands for the clock, the account's
// "new" folder for arriving mail, and a marker file for a device that must not be touched. Where a
// limit has a valid edge, that edge is tried as well, so a program that refused everything would
// fail.
std::size_t FilesIn(const fs::path& folder) {
  // With an error code instead of exceptions, a folder that does not exist counts as 0.
  std::error_code error;
  std::size_t count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

// The check for empty text is needed: find would give npos, which equals size() - 1 when the size
// is 0, and silence would pass as one line.
bool IsOneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(CommandLineRefusals, RefusesEveryNumberOutOfRangeAndChangesNothing) {
  TempDevice device({u"Work"});
  // clang-format off
  struct Case {
    std::vector<std::string> arguments;
    // 2 when the argument is bad in itself, 1 when only the result is. From 2026, 10600000 days is
    // about 29,000 years and ends near the year 31048, past 30827.
    int exitCode;
    std::string said;
  } cases[] = {
      {{"clock", "advance", "99999999999999999999d"}, 2, "longer than the device's clock can go"},
      {{"clock", "advance", "99999999999d"}, 2, "longer than the device's clock can go"},
      {{"clock", "advance", "9223372036854775807s"}, 2, "longer than"},
      {{"clock", "advance", "10600000d"}, 1, "would leave the years 1601 to 30827"},
      {{"clock", "advance", "254000000h1d"}, 1, "would leave the years 1601 to 30827"},
      {{"clock", "set", "1600-12-31 23:59"}, 2, "not a date and time"},
      {{"clock", "set", "30828-01-01 00:00"}, 2, "not a date and time"},
      {{"mail", "arrive", "Work", "--from", "a@b", "--subject", "s", "--size-kb", "-1"}, 2, "--size-kb"},
      {{"mail", "arrive", "Work", "--from", "a@b", "--subject", "s", "--size-kb", "10241"}, 2, "0 to 10240"},
      {{"mail", "arrive", "Work", "--from", "a@b", "--subject", "s", "--size-kb", "99999999999999999999"},
       2, "--size-kb"},
      {{"reg", "set", "HKCU\\Software", "n", "--dword", "4294967296"}, 2, "0 to 4294967295"},
      {{"reg", "set", "HKCU\\Software", "n", "--dword", "-1"}, 2, "0 to 4294967295"},
  };
  // clang-format on
  ASSERT_EQ(Corvdevice(device, {"clock", "set", "2026-12-24 12:00"}).exitCode, 0);
  // Read after the clock was set, as the state that each refusal must leave. It holds the clock's
  // offset, so equal contents mean an unmoved clock.
  std::string settings = FileContents(device.Root().ConfigFile());
  fs::path waiting = device.Path() / "mailserver" / "Work" / "new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    ProgramRun run = Corvdevice(device, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_EQ(run.err.rfind("corvdevice: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(FileContents(device.Root().ConfigFile()), settings) << "the clock did not move";
    EXPECT_EQ(FilesIn(waiting), 0u) << "no message was made";
  }
  // The largest stated size is made.
  ProgramRun largest = Corvdevice(
      device, {"mail", "arrive", "Work", "--from", "a@b", "--subject", "s", "--size-kb", "10240"});
  EXPECT_EQ(largest.exitCode, 0) << largest.err;
  // One file, not more, so the refused sizes left none. It also shows that this is the folder
  // where mail arrives, without which the zero counts above would mean little.
  EXPECT_EQ(FilesIn(waiting), 1u);
}

TEST(CommandLineRefusals, TheClockStaysWithinTheYearsItsTimesCanShow) {
  TempDevice device;
  ProgramRun last = Corvdevice(device, {"clock", "set", "30827-12-31 23:58"});
  ASSERT_EQ(last.exitCode, 0) << last.err;
  // The clock keeps running, so the text is compared only up to the tens of seconds, which leaves
  // about ten seconds for the command.
  EXPECT_EQ(last.out.rfind("30827-12-31 23:58:0", 0), 0u) << last.out;
  ProgramRun beyond = Corvdevice(device, {"clock", "advance", "2d"});
  EXPECT_EQ(beyond.exitCode, 1) << beyond.err;
  // Still the last day of 30827: the refused advance added nothing, and the shorter prefix allows
  // for the minute having passed.
  EXPECT_EQ(Corvdevice(device, {"clock"}).out.rfind("30827-12-31 23:5", 0), 0u);

  ProgramRun first = Corvdevice(device, {"clock", "set", "1601-01-02 00:00"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out.rfind("1601-01-02 00:00:0", 0), 0u) << first.out;

  // An offset stored out of range, by hand or by an older device, holds the clock at
  // the edge instead of overflowing it on every read.
  device::DeviceConfig config(device.Root().ConfigFile());
  // Each offset fits in 64 bits by itself, the last being about 8.64e18 against a limit of
  // 9.22e18, so an overflow could come only from using it.
  for (std::int64_t offset : {INT64_MAX / 2, INT64_MIN / 2, std::int64_t{99999999999} * 86400000}) {
    // Writes the offset straight into the settings, past the range checks of the clock verb.
    ASSERT_TRUE(
        config.Update([&](device::DeviceSettings& settings) { settings.clockOffsetMs = offset; }));
    std::string shown = Corvdevice(device, {"clock"}).out;
    SCOPED_TRACE(shown);
    // Takes the digits before the first dash, so "30827-12-31" gives 30827. A negative year would
    // leave an empty string, and stoi would throw.
    int year = std::stoi(shown.substr(0, shown.find('-')));
    EXPECT_GE(year, 1600);
    EXPECT_LE(year, 30827);
  }
}

TEST(CommandLineRefusals, AnEmptyDeviceIsNotTheDefaultDevice) {
  TempDevice home;
  fs::path mine = home.Path() / "fs" / "mine.txt";
  // Stands for the user's data: if init --force fell back to this device, the file would be at
  // risk.
  std::ofstream(mine) << "the user's own";
  // Both spellings of an empty value, as a separate argument and after the equals sign.
  for (std::vector<std::string> device :
       {std::vector<std::string>{"--device", ""}, {"--device="}}) {
    // The default device is the one the environment names.
    std::vector<std::string> arguments = {"CORVANE_DEVICE=" + home.Path().string(),
                                          BuiltFile("corvdevice")};
    arguments.insert(arguments.end(), device.begin(), device.end());
    arguments.insert(arguments.end(), {"init", "--force"});
    // env takes the leading NAME=value as a variable for the program that follows, so the order of
    // the arguments matters and the test's own environment stays as it is.
    ProgramRun run = RunProgram("/usr/bin/env", arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(IsOneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find("--device: is empty"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(mine)) << "the default device was left alone";
  }
}

}  // namespace
}  // namespace corv::test
