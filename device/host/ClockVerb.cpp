// `clock`: shows, sets and advances the device's own clock.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <regex>

#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/clock/Calendar.h"
#include "device/system/control/HostProtocol.h"

namespace corv::host {
namespace {

// "YYYY-MM-DD HH:MM[:SS]" as local ticks.
std::int64_t ParseLocalTime(const std::string& text) {
  // Each group is digits only and at most five long, so the stoi calls below cannot throw. The
  // seconds are optional and count as 0 when left out.
  static const std::regex form(R"((\d{4,5})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) {
    throw VerbFailure{"\"" + text + "\" is not a time; write YYYY-MM-DD HH:MM[:SS]", 2};
  }
  SYSTEMTIME fields;
  fields.wYear = static_cast<WORD>(std::stoi(match[1]));
  fields.wMonth = static_cast<WORD>(std::stoi(match[2]));
  fields.wDay = static_cast<WORD>(std::stoi(match[3]));
  fields.wHour = static_cast<WORD>(std::stoi(match[4]));
  fields.wMinute = static_cast<WORD>(std::stoi(match[5]));
  fields.wSecond = match[6].matched ? static_cast<WORD>(std::stoi(match[6])) : 0;
  // The pattern checks only the number of digits; 2023-02-30 matches it, and refusing such a date
  // is left to this conversion.
  auto ticks = device::TicksFromFields(fields);
  if (!ticks) throw VerbFailure{"\"" + text + "\" is not a date and time of day", 2};
  return *ticks;
}

// The longest move the device's clock can make: from the start of 1601 to the end of
// 30827, the span its times can show, in milliseconds.
constexpr std::int64_t kLongestDurationMs = 29227LL * 366 * 86400000;

// DURATION: one or more numbers with a unit, such as 90s, 30m, 8h, 1d or 1h30m.
std::int64_t ParseDuration(const std::string& text) {
  // Adds up the parts from left to right: 1h30m gives 3600000 + 1800000 = 5400000 milliseconds.
  static const std::regex part(R"((\d+)([smhd]))");
  std::int64_t milliseconds = 0;
  std::size_t consumed = 0;
  bool tooLong = false;
  for (std::sregex_iterator it(text.begin(), text.end(), part), end; it != end; ++it) {
    // Each part must begin where the last one ended. In "1h 30m" the second match starts at 3
    // while consumed is 2, so the loop stops and the text is refused below.
    if (static_cast<std::size_t>(it->position()) != consumed) break;
    std::string digits = (*it)[1];
    std::int64_t amount = 0;
    auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), amount);
    char unit = (*it)[2].str()[0];
    std::int64_t scale = unit == 's'   ? 1000
                         : unit == 'm' ? 60000
                         : unit == 'h' ? 3600000
                                       : 86400000;
    // Dividing the remaining room by the unit avoids the overflow that amount * scale could cause.
    // The room cannot become negative, because a part is added only after passing this test.
    // Digits too long for 64 bits arrive as an error from from_chars.
    if (error != std::errc() || amount > (kLongestDurationMs - milliseconds) / scale) {
      // Only noted for now, so that the rest of the text is still read and a malformed one is
      // reported as malformed, not as too long.
      tooLong = true;
    } else {
      milliseconds += amount * scale;
    }
    consumed += static_cast<std::size_t>(it->length());
  }
  // The test for 0 catches an empty text, whose size would otherwise equal consumed.
  if (consumed == 0 || consumed != text.size()) {
    throw VerbFailure{"\"" + text + "\" is not a duration; write e.g. 90s, 30m, 8h, 1d", 2};
  }
  if (tooLong) {
    throw VerbFailure{
        "\"" + text + "\" is longer than the device's clock can go (the years 1601 to 30827)", 2};
  }
  return milliseconds;
}

void Show(device::Device& bound) {
  std::string now = device::DeviceClock::FormatIso(bound.Clock().NowLocalTicks(), false);
  // Replaces the ISO "T" with a space, which gives the form that "set" describes for its TIME.
  now[now.find('T')] = ' ';
  std::cout << now << "\n";
}

}  // namespace

void AddClockVerb(CLI::App& app, VerbContext& context) {
  auto* clock = app.add_subcommand("clock", "the device's clock: show, set or advance it");
  // None is allowed as well, so that a bare "clock" shows the time.
  clock->require_subcommand(0, 1);
  clock->add_subcommand("show", "print the device's local time (the default)");
  auto* set = clock->add_subcommand("set", "set the device's local time");
  auto* time = set->add_option("TIME", "\"YYYY-MM-DD HH:MM[:SS]\"")->required();
  auto* advance = clock->add_subcommand("advance", "move the device's time forward");
  auto* duration =
      advance->add_option("DURATION", "90s, 30m, 8h, 1d, or several such as 1h30m")->required();

  // The callback sits on "clock" itself and asks which subcommand was parsed; "show" needs no
  // branch, since the time is printed in every successful case.
  clock->callback([&context, set, advance, time, duration] {
    device::DeviceRoot root = context.RequireDevice();
    device::Device& bound = device::BindThisDevice(root.Root(), "corvdevice");
    // Stays untouched when the time is only shown, which relies on a default Result<void> counting
    // as success.
    Result<void> changed;
    if (set->parsed()) {
      changed = bound.Clock().SetLocalTime(ParseLocalTime(time->as<std::string>()));
    } else if (advance->parsed()) {
      changed = bound.Clock().Advance(ParseDuration(duration->as<std::string>()));
    }
    if (!changed) throw VerbFailure{changed.ErrorMessage()};
    // Poked only after a change has succeeded; showing the time pokes nothing.
    if (set->parsed() || advance->parsed()) bound.Host().Poke(device::host_protocol::kClockTopic);
    Show(bound);
  });
}

}  // namespace corv::host
