/*
 * Converts between the text of a mail date and UTC ticks. Parsing cuts the text into words, drops
 * a leading day name and reads the rest by position as day, month, year, time and zone; the fields
 * become ticks as if they were UTC, and the zone is then subtracted. A word that cannot be read
 * gives no date at all. Formatting goes the other way and writes the zone as +0000.
 */
#include "device/system/messaging/MailDate.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "device/system/clock/Calendar.h"

namespace corv::device {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Compares the first three letters without regard to case, so "Dec" and "December" both give 12. 0
// means no month.
int MonthOf(std::string_view name) {
  static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string lower = Lower(name.substr(0, 3));
  for (int i = 0; i < 12; ++i) {
    if (lower == months[i]) return i + 1;
  }
  return 0;
}

// Minutes east of UTC of a zone: +hhmm, -hhmm, or an obsolete name.
std::optional<int> ZoneMinutes(std::string_view zone) {
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    for (std::size_t i = 1; i < 5; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(zone[i]))) return std::nullopt;
    }
    // "+0530" gives (0 * 10 + 5) * 60 + 30 = 330, and "-0800" gives -480.
    int minutes =
        ((zone[1] - '0') * 10 + (zone[2] - '0')) * 60 + (zone[3] - '0') * 10 + (zone[4] - '0');
    return zone[0] == '-' ? -minutes : minutes;
  }
  static const struct {
    const char* name;
    int minutes;
  } names[] = {{"ut", 0},        {"utc", 0},       {"gmt", 0},       {"z", 0},
               {"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60},
               {"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60}, {"pdt", -7 * 60}};
  std::string lower = Lower(zone);
  for (const auto& known : names) {
    if (lower == known.name) return known.minutes;
  }
  return std::nullopt;
}

// A comma separates like a blank, so "Tue,22 Dec" gives three words, and a run of separators gives
// no empty word. The words are views into text, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = text.find_first_not_of(" \t,", i);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t,", start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    i = end;
  }
  return words;
}

// Takes one to four digits and nothing else, so a sign is refused and the value cannot overflow.
// After a false return, value may hold the digits read so far.
bool ReadNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseMailDate(std::string_view text) {
  std::vector<std::string_view> words = Words(text);
  // A leading day name is optional.
  if (!words.empty() && !words[0].empty() &&
      std::isalpha(static_cast<unsigned char>(words[0][0]))) {
    words.erase(words.begin());
  }
  // Four words are day, month, year and time; the zone is a fifth that may be absent, and words
  // after it are not looked at.
  if (words.size() < 4) return std::nullopt;
  int day = 0;
  int year = 0;
  int month = MonthOf(words[1]);
  if (!ReadNumber(words[0], day) || month == 0 || !ReadNumber(words[2], year)) return std::nullopt;
  // Two digits below 50 belong to this century: "49" is 2049 and "50" is 1950.
  if (words[2].size() == 2) year += year < 50 ? 2000 : 1900;
  int hour = 0, minute = 0, second = 0;
  std::string_view time = words[3];
  std::size_t colon = time.find(':');
  std::size_t colon2 = colon == std::string_view::npos ? colon : time.find(':', colon + 1);
  if (colon == std::string_view::npos || !ReadNumber(time.substr(0, colon), hour))
    return std::nullopt;
  // In "23:30:05" the colons are at 2 and 5, so this takes two characters from 3, "30". In "23:30"
  // there is no second colon and the rest of the word is the minutes; second stays 0.
  std::string_view minutes =
      time.substr(colon + 1, colon2 == std::string_view::npos ? time.npos : colon2 - colon - 1);
  if (!ReadNumber(minutes, minute)) return std::nullopt;
  if (colon2 != std::string_view::npos && !ReadNumber(time.substr(colon2 + 1), second))
    return std::nullopt;
  int zone = 0;
  if (words.size() > 4) {
    auto minutesEast = ZoneMinutes(words[4]);
    if (!minutesEast) return std::nullopt;
    zone = *minutesEast;
  }
  SYSTEMTIME fields;
  fields.wYear = static_cast<WORD>(year);
  fields.wMonth = static_cast<WORD>(month);
  fields.wDay = static_cast<WORD>(day);
  fields.wHour = static_cast<WORD>(hour);
  fields.wMinute = static_cast<WORD>(minute);
  // A leap second, 60, is counted as the second before it.
  fields.wSecond = static_cast<WORD>(second == 60 ? 59 : second);
  // No range was checked above, so a day such as 31 Feb gets this far; the date is refused when
  // the conversion gives nothing.
  auto ticks = TicksFromFields(fields);
  if (!ticks) return std::nullopt;
  // A zone east of UTC is ahead of it, so its minutes come off: 23:30:05 +0100 is 22:30:05 UTC.
  return *ticks - std::int64_t{zone} * 60 * kTicksPerSecond;
}

std::string FormatMailDate(std::int64_t utcTicks) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto fields = FieldsFromTicks(utcTicks);
  if (!fields) return {};
  char text[64];
  // Months count from 1 and the table from 0: January gives 12 % 12 = 0 and December 23 % 12 = 11.
  // The names come from the tables above because a mail date is in English under any locale.
  std::snprintf(text, sizeof(text), "%s, %d %s %04d %02d:%02d:%02d +0000",
                days[fields->wDayOfWeek % 7], fields->wDay, months[(fields->wMonth + 11) % 12],
                fields->wYear, fields->wHour, fields->wMinute, fields->wSecond);
  return text;
}

}  // namespace corv::device
