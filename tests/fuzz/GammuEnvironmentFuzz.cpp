// The environment gammu-smsd hands the program it runs for a received SMS, as any
// "NAME=value" strings (NUL-separated in the input). The variables are read as the
// C library lists them, the first of a name counting; an SMS is read exactly when
// SMS_MESSAGES is a count of 1 to 255 and every part has its text, and then it is
// the parts' texts joined and the first part's number; every refusal and warning is
// UTF-8 text whatever bytes the environment held, for it goes into the journal.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "device/system/messaging/GammuEnvironment.h"
#include "text/Utf.h"

namespace corv {
namespace {

// The count of SMS_MESSAGES, plainly: decimal digits only, 1 to 255; none otherwise.
std::optional<std::size_t> ReferenceCount(const std::string& text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::size_t first = text.find_first_not_of('0');
  if (first == std::string::npos || text.size() - first > 3) return std::nullopt;
  std::size_t count = std::stoul(text.substr(first));
  if (count < 1 || count > device::kMostGammuParts) return std::nullopt;
  return count;
}

const std::string* Variable(const device::GammuEnvironment& environment, const std::string& name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : &found->second;
}

}  // namespace
}  // namespace corv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> entries;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    entries.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> variables;
  for (std::string& entry : entries) variables.push_back(entry.data());
  variables.push_back(nullptr);
  device::GammuEnvironment environment = device::GammuEnvironmentOf(variables.data());

  // The first entry of each name, as a reader of environ finds it.
  for (const std::string& entry : entries) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string* value = Variable(environment, entry.substr(0, equals));
    FUZZ_CHECK(value != nullptr);
  }
  std::size_t named = 0;
  for (const std::string& entry : entries) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    bool first = std::none_of(entries.begin(), entries.begin() + (&entry - entries.data()),
                              [&](const std::string& earlier) {
                                return earlier.find('=') == equals &&
                                       earlier.compare(0, equals, entry, 0, equals) == 0;
                              });
    if (!first) continue;
    ++named;
    FUZZ_CHECK(*Variable(environment, entry.substr(0, equals)) == entry.substr(equals + 1));
  }
  FUZZ_CHECK(environment.size() == named);

  Result<device::GammuSms> sms = device::ReadGammuSms(environment);
  std::optional<std::size_t> count;
  if (const std::string* messages = Variable(environment, "SMS_MESSAGES"))
    count = ReferenceCount(*messages);
  std::string text;
  bool complete = count.has_value();
  for (std::size_t part = 1; complete && part <= *count; ++part) {
    const std::string* partText = Variable(environment, "SMS_" + std::to_string(part) + "_TEXT");
    if (partText == nullptr)
      complete = false;
    else
      text += *partText;
  }
  FUZZ_CHECK(static_cast<bool>(sms) == complete);
  if (!sms) {
    FUZZ_CHECK(!sms.ErrorMessage().empty() && IsValidUtf8(sms.ErrorMessage()));
    return 0;
  }
  FUZZ_CHECK(sms->parts == *count);
  FUZZ_CHECK(sms->text == ToUtf16(text));
  const std::string* number = Variable(environment, "SMS_1_NUMBER");
  FUZZ_CHECK(sms->from == ToUtf16(number != nullptr ? *number : std::string()));
  FUZZ_CHECK(IsValidUtf8(sms->localeWarning));
  return 0;
}
