#include "device/system/messaging/EmlMessage.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "device/system/Calendar.h"
#include "device/system/messaging/HeaderText.h"
#include "device/system/messaging/TransferEncoding.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

struct Field {
  std::string name;
  std::string value;
};

std::string_view Trim(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

// A field name: printable ASCII other than the colon, as RFC 5322 has it.
bool IsFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c <= 32 || c >= 127) return false;
  }
  return true;
}

// The header fields, unfolded, and where the body begins (the end when there is
// none). None when the file does not begin with a header field.
std::optional<std::vector<Field>> ReadFields(std::string_view file, std::size_t& bodyStart) {
  std::vector<Field> fields;
  std::size_t position = 0;
  bodyStart = file.size();
  while (position < file.size()) {
    std::size_t lineEnd = file.find('\n', position);
    std::size_t next = lineEnd == std::string_view::npos ? file.size() : lineEnd + 1;
    std::string_view line = file.substr(position, next - position);
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
      content.remove_suffix(1);
    }
    if (content.empty()) {
      bodyStart = next;
      break;
    }
    if ((content[0] == ' ' || content[0] == '\t') && !fields.empty()) {
      fields.back().value += " ";
      fields.back().value += Trim(content);
    } else {
      std::size_t colon = content.find(':');
      if (colon == std::string_view::npos || !IsFieldName(content.substr(0, colon))) {
        // Not a header line: the header ends here, without a blank line.
        if (fields.empty()) return std::nullopt;
        bodyStart = position;
        break;
      }
      fields.push_back(
          {Lower(content.substr(0, colon)), std::string(Trim(content.substr(colon + 1)))});
    }
    position = next;
  }
  if (fields.empty()) return std::nullopt;
  return fields;
}

const std::string* FindField(const std::vector<Field>& fields, std::string_view name) {
  for (const Field& field : fields) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

// A parameter of a field such as Content-Type: text/plain; charset="utf-8".
std::string Parameter(std::string_view value, std::string_view name) {
  std::string lower = Lower(value);
  std::size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t';
    std::size_t equals = at + name.size();
    if (starts && equals < lower.size() && lower[equals] == '=') {
      std::string_view rest = value.substr(equals + 1);
      if (!rest.empty() && rest[0] == '"') {
        std::size_t close = rest.find('"', 1);
        return std::string(rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1));
      }
      return std::string(Trim(rest.substr(0, rest.find(';'))));
    }
    at = equals;
  }
  return {};
}

// "Name <address>", "address (Name)" or a bare address.
void ReadMailbox(std::string_view value, std::u16string& name, std::u16string& address) {
  std::size_t open = value.rfind('<');
  std::size_t close = open == std::string_view::npos ? open : value.find('>', open);
  if (open != std::string_view::npos && close != std::string_view::npos) {
    address = DecodeUndeclared(Trim(value.substr(open + 1, close - open - 1)));
    std::string_view display = Trim(value.substr(0, open));
    if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
      display = display.substr(1, display.size() - 2);
    }
    name = DecodeHeaderText(display);
    return;
  }
  std::size_t comment = value.find('(');
  address = DecodeUndeclared(Trim(value.substr(0, comment)));
  if (comment != std::string_view::npos) {
    std::size_t end = value.find(')', comment);
    name = DecodeHeaderText(Trim(
        value.substr(comment + 1, end == std::string_view::npos ? value.npos : end - comment - 1)));
  }
}

std::u16string ReadBody(std::string_view raw, const std::vector<Field>& fields) {
  const std::string* encoding = FindField(fields, "content-transfer-encoding");
  std::string bytes;
  std::string lowerEncoding = encoding != nullptr ? Lower(*encoding) : std::string();
  if (lowerEncoding == "base64") {
    bytes = DecodeBase64(raw);
  } else if (lowerEncoding == "quoted-printable") {
    bytes = DecodeQuotedPrintable(raw);
  } else {
    bytes = raw;
  }
  const std::string* type = FindField(fields, "content-type");
  std::string charset = type != nullptr ? Parameter(*type, "charset") : std::string();
  if (!charset.empty()) {
    if (auto text = DecodeCharset(bytes, charset)) return *text;
  }
  return DecodeUndeclared(bytes);
}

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

bool ReadNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string Crlf(std::u16string_view text) {
  std::string utf8 = ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 40);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) out += '\r';
    out += utf8[i];
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> ParseMailDate(std::string_view text) {
  std::vector<std::string_view> words = Words(text);
  // A leading day name is optional.
  if (!words.empty() && !words[0].empty() &&
      std::isalpha(static_cast<unsigned char>(words[0][0]))) {
    words.erase(words.begin());
  }
  if (words.size() < 4) return std::nullopt;
  int day = 0;
  int year = 0;
  int month = MonthOf(words[1]);
  if (!ReadNumber(words[0], day) || month == 0 || !ReadNumber(words[2], year)) return std::nullopt;
  if (words[2].size() == 2) year += year < 50 ? 2000 : 1900;
  int hour = 0, minute = 0, second = 0;
  std::string_view time = words[3];
  std::size_t colon = time.find(':');
  std::size_t colon2 = colon == std::string_view::npos ? colon : time.find(':', colon + 1);
  if (colon == std::string_view::npos || !ReadNumber(time.substr(0, colon), hour))
    return std::nullopt;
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
  fields.wSecond = static_cast<WORD>(second == 60 ? 59 : second);
  auto ticks = TicksFromFields(fields);
  if (!ticks) return std::nullopt;
  return *ticks - std::int64_t{zone} * 60 * kTicksPerSecond;
}

std::string FormatMailDate(std::int64_t utcTicks) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto fields = FieldsFromTicks(utcTicks);
  if (!fields) return {};
  char text[64];
  std::snprintf(text, sizeof(text), "%s, %d %s %04d %02d:%02d:%02d +0000",
                days[fields->wDayOfWeek % 7], fields->wDay, months[(fields->wMonth + 11) % 12],
                fields->wYear, fields->wHour, fields->wMinute, fields->wSecond);
  return text;
}

Result<MailContent> ParseEml(std::string_view file, bool headersOnly) {
  std::size_t bodyStart = 0;
  auto fields = ReadFields(file, bodyStart);
  if (!fields) return Error{"it has no header fields, so it is no mail message"};
  MailContent mail;
  if (const std::string* subject = FindField(*fields, "subject")) {
    mail.subject = DecodeHeaderText(*subject);
  }
  if (const std::string* from = FindField(*fields, "from")) {
    ReadMailbox(*from, mail.senderName, mail.senderAddress);
  }
  if (mail.senderName.empty()) mail.senderName = mail.senderAddress;
  if (const std::string* to = FindField(*fields, "to")) mail.to = DecodeHeaderText(*to);
  if (const std::string* id = FindField(*fields, "message-id")) mail.messageId = ToUtf16(*id);
  if (const std::string* date = FindField(*fields, "date"))
    mail.dateUtcTicks = ParseMailDate(*date);
  if (!headersOnly && bodyStart < file.size())
    mail.body = ReadBody(file.substr(bodyStart), *fields);
  return mail;
}

std::string ComposeEml(const MailContent& mail, std::int64_t utcTicks) {
  std::string from = ToUtf8(mail.senderAddress);
  if (!mail.senderName.empty() && mail.senderName != mail.senderAddress) {
    from = EncodeHeaderText(mail.senderName) + " <" + from + ">";
  }
  std::string eml;
  eml += "From: " + from + "\r\n";
  eml += "To: " + EncodeHeaderText(mail.to) + "\r\n";
  eml += "Subject: " + EncodeHeaderText(mail.subject) + "\r\n";
  eml += "Date: " + FormatMailDate(utcTicks) + "\r\n";
  eml += "MIME-Version: 1.0\r\n";
  eml += "Content-Type: text/plain; charset=UTF-8\r\n";
  eml += "Content-Transfer-Encoding: 8bit\r\n";
  eml += "\r\n";
  eml += Crlf(mail.body);
  return eml;
}

}  // namespace corv::device
