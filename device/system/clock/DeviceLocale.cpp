/*
 * Answers locale queries from a built-in table, formats dates and times, compares texts and
 * converts bytes to UTF-16. Calls that take a locale first pass through DataOf, which resolves the
 * default ids by way of the device's settings. The two formatters split their picture into pieces
 * with Parse, turn each piece into text and hand the result to Give, which applies the buffer
 * rules. Failures are reported as 0, with the reason set through the kernel's last error.
 */
#include "device/system/clock/DeviceLocale.h"

#include <array>
#include <string>
#include <vector>

#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {

// One table row. The pointers refer to string literals, so nothing is owned. months starts with
// January at 0 and days with Sunday at 0, the numbering of wDayOfWeek.
struct DeviceLocale::Data {
  const char* name;
  LCID id;
  const char16_t* shortDate;
  const char16_t* longDate;
  const char16_t* timeFormat;
  const char16_t* dateSeparator;
  const char16_t* timeSeparator;
  const char16_t* am;
  const char16_t* pm;
  std::array<const char16_t*, 12> months;
  std::array<const char16_t*, 7> days;
};

namespace {

using Data = DeviceLocale::Data;

constexpr std::array<const char16_t*, 12> kEnglishMonths = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<const char16_t*, 7> kEnglishDays = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// The first row doubles as the fallback for an unknown name in the settings, so its position
// matters. IsKnown and DataOf both scan this table, so a new row is enough to add a locale.
const Data kLocales[] = {
    {"en-US", 0x0409, u"M/d/yy", u"dddd, MMMM dd, yyyy", u"h:mm:ss tt", u"/", u":", u"AM", u"PM",
     kEnglishMonths, kEnglishDays},
    {"en-GB", 0x0809, u"dd/MM/yy", u"dd MMMM yyyy", u"HH:mm:ss", u"/", u":", u"AM", u"PM",
     kEnglishMonths, kEnglishDays},
    {"de-DE",
     0x0407,
     u"dd.MM.yy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss",
     u".",
     u":",
     u"",
     u"",
     {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August",
      u"September", u"Oktober", u"November", u"Dezember"},
     {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"}},
};

// One piece of a date or time picture: a field (a letter repeated) or literal text.
struct Piece {
  // 0 marks a literal piece; otherwise this is the field's letter and count says how often it was
  // repeated.
  char16_t field = 0;
  int count = 0;
  std::u16string literal;
};

// Letters not listed in fields count as literal text. "h:mm:ss tt" with the fields "hHmst" gives
// h, ":", mm, ":", ss, " " and tt.
std::vector<Piece> Parse(std::u16string_view picture, std::u16string_view fields) {
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < picture.size();) {
    char16_t c = picture[i];
    if (c == u'\'') {
      // Quoted text; two quotes in a row stand for one quote.
      std::u16string text;
      ++i;
      // A quote that is never closed runs to the end of the picture.
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            text.push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text.push_back(picture[i++]);
      }
      pieces.push_back({0, 0, text});
    } else if (fields.find(c) != std::u16string_view::npos) {
      int count = 0;
      while (i < picture.size() && picture[i] == c) ++count, ++i;
      pieces.push_back({c, count, {}});
    } else {
      // Neighbouring literal characters share one piece, which lets Drop remove a whole separator
      // at once.
      if (pieces.empty() || pieces.back().field != 0) pieces.push_back({});
      pieces.back().literal.push_back(c);
      ++i;
    }
  }
  return pieces;
}

// Leaves out the fields of one letter and the literal text right before them.
void Drop(std::vector<Piece>& pieces, char16_t field) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field != field) continue;
    // Dropping s from "h:mm:ss tt" also removes the colon before it and leaves "h:mm tt".
    std::size_t from = (i > 0 && pieces[i - 1].field == 0) ? i - 1 : i;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                 pieces.begin() + static_cast<std::ptrdiff_t>(i + 1));
    i = from;
    // The loop's ++i undoes this step, so the scan goes on with the piece that moved into the gap.
    // When from is 0 the unsigned index wraps round and comes back to 0.
    --i;
  }
}

// digits is a minimum: 5 with two digits gives "05", while 12 with one digit stays "12".
std::u16string Number(int value, int digits) {
  std::u16string text = ToUtf16(std::to_string(value));
  while (static_cast<int>(text.size()) < digits) text.insert(text.begin(), u'0');
  return text;
}

// A range check, not a calendar check: day 31 passes in every month. Month and day of the week
// must be in range because they index the name tables.
bool ValidDate(const SYSTEMTIME& date) {
  return date.wMonth >= 1 && date.wMonth <= 12 && date.wDay >= 1 && date.wDay <= 31 &&
         date.wDayOfWeek <= 6;
}

bool ValidTime(const SYSTEMTIME& time) {
  return time.wHour <= 23 && time.wMinute <= 59 && time.wSecond <= 59;
}

// Indexed by the byte minus 0x80, for the bytes 0x80 to 0x9F.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

DeviceLocale::DeviceLocale(DeviceConfig& config, Kernel& kernel) : config(config), kernel(kernel) {}

bool DeviceLocale::IsKnown(const std::string& name) {
  for (const auto& data : kLocales) {
    if (name == data.name) return true;
  }
  return false;
}

// The settings are read again on each call with a default id, so a changed locale takes effect at
// once. An explicit id must be in the table; otherwise the last error is set and null returned.
const DeviceLocale::Data* DeviceLocale::DataOf(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0) {
    std::string name = config.Read().locale;
    for (const auto& data : kLocales) {
      if (name == data.name) return &data;
    }
    return &kLocales[0];
  }
  for (const auto& data : kLocales) {
    if (locale == data.id) return &data;
  }
  kernel.SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Sizes count UTF-16 units, including the terminating zero. With size 0 nothing is written and the
// needed size is returned, 3 for "AM". A buffer that is too small gets nothing, not a shortened
// text.
int DeviceLocale::Give(const std::u16string& text, LPWSTR out, int size) {
  int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (out == nullptr || size < needed) {
    kernel.SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return needed;
}

int DeviceLocale::GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  const Data* locale_ = DataOf(locale);
  if (locale_ == nullptr) return 0;
  std::u16string_view time = locale_->timeFormat;
  std::u16string value;
  // The low 16 bits select the item; flags in the upper bits are ignored.
  switch (type & 0xFFFF) {
    case LOCALE_SDATE:
      value = locale_->dateSeparator;
      break;
    case LOCALE_STIME:
      value = locale_->timeSeparator;
      break;
    case LOCALE_SSHORTDATE:
      value = locale_->shortDate;
      break;
    case LOCALE_SLONGDATE:
      value = locale_->longDate;
      break;
    case LOCALE_ITIME:
      // A capital H in the time picture means a 24-hour clock, reported as "1".
      value = time.find(u'H') != std::u16string_view::npos ? u"1" : u"0";
      break;
    case LOCALE_ITLZERO:
      // Hours have a leading zero when the picture doubles the letter: "HH:mm:ss" gives "1",
      // "h:mm:ss tt" gives "0".
      value = (time.find(u"HH") != std::u16string_view::npos ||
               time.find(u"hh") != std::u16string_view::npos)
                  ? u"1"
                  : u"0";
      break;
    case LOCALE_S1159:
      value = locale_->am;
      break;
    case LOCALE_S2359:
      value = locale_->pm;
      break;
    case LOCALE_STIMEFORMAT:
      value = locale_->timeFormat;
      break;
    default:
      kernel.SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return Give(value, data, size);
}

int DeviceLocale::GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                                 LPWSTR out, int size) {
  const Data* locale_ = DataOf(locale);
  if (locale_ == nullptr) return 0;
  SYSTEMTIME when;
  if (date != nullptr) {
    when = *date;
  } else {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Must come before the loop, which uses wDayOfWeek and wMonth - 1 as indexes without further
  // tests.
  if (!ValidDate(when)) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A picture from the caller takes precedence over the flags; without one, DATE_LONGDATE chooses
  // between the locale's two pictures.
  std::u16string_view picture = format != nullptr ? WideView(format)
                                : (flags & DATE_LONGDATE) != 0
                                    ? std::u16string_view(locale_->longDate)
                                    : std::u16string_view(locale_->shortDate);
  std::u16string text;
  // g is recognised as a field but has no branch below, so it adds nothing to the text instead of
  // appearing as a letter.
  for (const Piece& piece : Parse(picture, u"dMyg")) {
    if (piece.field == 0) {
      text += piece.literal;
    } else if (piece.field == u'd') {
      // One or two letters give the day's number, three the first three letters of the weekday,
      // more its full name. The weekday comes from wDayOfWeek and is not worked out from the date.
      text += piece.count <= 2   ? Number(when.wDay, piece.count)
              : piece.count == 3 ? std::u16string(locale_->days[when.wDayOfWeek]).substr(0, 3)
                                 : std::u16string(locale_->days[when.wDayOfWeek]);
    } else if (piece.field == u'M') {
      text += piece.count <= 2   ? Number(when.wMonth, piece.count)
              : piece.count == 3 ? std::u16string(locale_->months[when.wMonth - 1]).substr(0, 3)
                                 : std::u16string(locale_->months[when.wMonth - 1]);
    } else if (piece.field == u'y') {
      // For 2005, y gives "5", yy gives "05" and longer runs give "2005".
      text += piece.count <= 2 ? Number(when.wYear % 100, piece.count == 1 ? 1 : 2)
                               : Number(when.wYear, 4);
    }
  }
  return Give(text, out, size);
}

int DeviceLocale::GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format,
                                 LPWSTR out, int size) {
  const Data* locale_ = DataOf(locale);
  if (locale_ == nullptr) return 0;
  if (time == nullptr || !ValidTime(*time)) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<Piece> pieces =
      Parse(format != nullptr ? WideView(format) : locale_->timeFormat, u"hHmst");
  // Leaving out minutes implies leaving out seconds. With all three flags, "h:mm:ss tt" shrinks to
  // "h:mm tt", then "h tt", then "h".
  if ((flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0) Drop(pieces, u's');
  if ((flags & TIME_NOMINUTESORSECONDS) != 0) Drop(pieces, u'm');
  if ((flags & TIME_NOTIMEMARKER) != 0) Drop(pieces, u't');
  std::u16string text;
  bool morning = time->wHour < 12;
  for (const Piece& piece : pieces) {
    int digits = piece.count >= 2 ? 2 : 1;
    char16_t field = piece.field;
    // Only the hour changes here; a t field still prints its marker unless TIME_NOTIMEMARKER
    // removed it.
    if ((flags & TIME_FORCE24HOURFORMAT) != 0 && field == u'h') field = u'H';
    switch (field) {
      case 0:
        text += piece.literal;
        break;
      case u'h':
        // On the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
        text += Number(time->wHour % 12 == 0 ? 12 : time->wHour % 12, digits);
        break;
      case u'H':
        text += Number(time->wHour, digits);
        break;
      case u'm':
        text += Number(time->wMinute, digits);
        break;
      case u's':
        text += Number(time->wSecond, digits);
        break;
      case u't': {
        std::u16string marker = morning ? locale_->am : locale_->pm;
        // A single t gives the marker's first letter. For de-DE the markers are empty, and so is
        // the result.
        text += piece.count == 1 ? marker.substr(0, 1) : marker;
        break;
      }
    }
  }
  return Give(text, out, size);
}

int DeviceLocale::CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int lengthA, LPCWSTR b,
                                 int lengthB) {
  if (DataOf(locale) == nullptr || a == nullptr || b == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length means the text ends at its terminating zero; otherwise exactly that many
  // units are compared.
  std::u16string_view left = lengthA < 0 ? WideView(a) : std::u16string_view(a, lengthA);
  std::u16string_view right = lengthB < 0 ? WideView(b) : std::u16string_view(b, lengthB);
  // Letters first by their case-folded form, so that "apple" sorts before "Banana";
  // without NORM_IGNORECASE a difference of case still makes the texts unequal.
  int order = CompareIgnoreCase(left, right);
  // "apple" and "Apple" tie in the first comparison; the second then puts the lower-case text
  // after the other, because 'a' has the higher code.
  if (order == 0 && (flags & NORM_IGNORECASE) == 0) order = left.compare(right);
  // None of the three results is 0, which is kept for failure.
  return order < 0 ? CSTR_LESS_THAN : order == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

int DeviceLocale::MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length,
                                      LPWSTR out, int size) {
  if (text == nullptr || (codePage != CP_ACP && codePage != CP_UTF8)) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With a negative length the terminating zero is converted and counted as well: "abc" gives 4.
  // With an explicit length of 3 the result is 3 and no terminator is added.
  std::string_view bytes = length < 0
                               ? std::string_view(text, std::char_traits<char>::length(text) + 1)
                               : std::string_view(text, length);
  std::u16string converted;
  if (codePage == CP_UTF8) {
    converted = ToUtf16(bytes);
  } else {
    for (unsigned char byte : bytes) {
      // Outside 0x80 to 0x9F a byte's value is already its UTF-16 code, so only that range needs
      // the table.
      converted.push_back(byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80] : char16_t{byte});
    }
  }
  int needed = static_cast<int>(converted.size());
  // As in Give, size 0 asks for the needed length, but here the count includes a terminator only
  // if the input did.
  if (size == 0) return needed;
  if (out == nullptr || size < needed) {
    kernel.SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.begin(), converted.end(), out);
  return needed;
}

}  // namespace corv::device
