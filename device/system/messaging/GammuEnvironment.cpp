/*
 * Turns the environment gammu-smsd gives its hook into one SMS, or into an error that says what is
 * missing. GammuEnvironmentOf copies the process's strings into a map, and ReadGammuSms works from
 * that map alone. It checks the count first, since the count decides which part variables are
 * looked up, then joins the parts and decodes them together. A locale that is not UTF-8 does not
 * fail the read but leaves a warning beside the text.
 */
#include "device/system/messaging/GammuEnvironment.h"

#include <charconv>

#include "text/Utf.h"

namespace corv::device {
namespace {

const std::string* Find(const GammuEnvironment& environment, const std::string& name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : &found->second;
}

// Parts are numbered from 1: part 2 and "TEXT" give "SMS_2_TEXT".
std::string PartVariable(std::size_t part, const char* field) {
  return "SMS_" + std::to_string(part) + "_" + field;
}

// The locale the C library takes character conversions from: LC_ALL, else LC_CTYPE,
// else LANG, the first that is set and not empty.
std::string CharacterLocale(const GammuEnvironment& environment) {
  // An empty LC_ALL does not hide a filled LC_CTYPE; the search goes on to the next name.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const std::string* value = Find(environment, name); value && !value->empty()) {
      return *value;
    }
  }
  return "C";
}

bool NamesUtf8(std::string_view locale) {
  for (std::string_view spelling : {"UTF-8", "utf-8", "UTF8", "utf8"}) {
    if (locale.find(spelling) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

Result<GammuSms> ReadGammuSms(const GammuEnvironment& environment) {
  const std::string* count = Find(environment, "SMS_MESSAGES");
  if (count == nullptr) {
    return Error{
        "no message in the environment (SMS_MESSAGES is not set); "
        "gammu-smsd sets it for its RunOnReceive program"};
  }
  std::size_t parts = 0;
  auto [end, error] = std::from_chars(count->data(), count->data() + count->size(), parts);
  // from_chars stops at the first character that is no digit, so "2x" parses as 2 and only the
  // comparison of end refuses it. A number too large for size_t comes back as an error.
  if (error != std::errc{} || end != count->data() + count->size() || parts == 0 ||
      parts > kMostGammuParts) {
    return Error{"SMS_MESSAGES is \"" + ToUtf8(ToUtf16(count->substr(0, 20))) +
                 "\", not a count of 1 to " + std::to_string(kMostGammuParts) + " messages"};
  }
  GammuSms sms;
  sms.parts = parts;
  if (const std::string* number = Find(environment, PartVariable(1, "NUMBER"))) {
    sms.from = ToUtf16(*number);
  }
  std::string text;
  for (std::size_t part = 1; part <= parts; ++part) {
    // A variable that is set but empty is an empty part and is accepted; only an unset one is
    // refused.
    const std::string* partText = Find(environment, PartVariable(part, "TEXT"));
    if (partText == nullptr) {
      return Error{"part " + std::to_string(part) + " of " + std::to_string(parts) +
                   " has no text (" + PartVariable(part, "TEXT") +
                   " is not set): binary messages are not taken"};
    }
    text += *partText;
  }
  // Joined as bytes first, so that a character split between two parts' bytes
  // decodes whole.
  sms.text = ToUtf16(text);
  if (std::string locale = CharacterLocale(environment); !NamesUtf8(locale)) {
    sms.localeWarning = "gammu-smsd runs under the locale \"" +
                        ToUtf8(ToUtf16(locale.substr(0, 40))) +
                        "\", which is not UTF-8: it hands over every character outside "
                        "ASCII as \"?\"; run it with LC_ALL=C.UTF-8";
  }
  return sms;
}

GammuEnvironment GammuEnvironmentOf(char* const* variables) {
  GammuEnvironment environment;
  for (char* const* variable = variables; variable != nullptr && *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    std::size_t equals = entry.find('=');
    // The first '=' divides the entry, so "A=b=c" is the variable A with the value "b=c". Of two
    // entries with one name, emplace keeps the first.
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(entry.substr(0, equals)),
                        std::string(entry.substr(equals + 1)));
  }
  return environment;
}

}  // namespace corv::device
