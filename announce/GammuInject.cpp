/*
 * Validates the number, picks the SMS encoding, and runs the configured inject program through
 * /usr/bin/env, turning a failed start or a nonzero exit into an error.
 */
#include "announce/GammuInject.h"

#include <algorithm>
#include <cctype>

#include "announce/SmsText.h"
#include "device/system/process/RunProgram.h"
#include "text/Utf.h"

namespace corv::announce {

bool IsPhoneNumber(const std::string& number) {
  std::string_view digits = number;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // A leading "+" is not counted: "+491" passes with 3 digits, "+49" fails with 2.
  return digits.size() >= 3 && digits.size() <= 20 &&
         std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); });
}

Result<void> InjectSms(const SmsdConfig& smsd, const std::string& number, const std::string& text) {
  if (!IsPhoneNumber(number)) return Error{"not a phone number: " + number};
  // env takes leading NAME=value words as environment settings, so the locale must stand before
  // the program's name.
  std::vector<std::string> arguments{"LC_ALL=C.UTF-8", smsd.injectProgram};
  if (!smsd.configFile.empty()) arguments.insert(arguments.end(), {"-c", smsd.configFile});
  arguments.insert(arguments.end(), {"TEXT", number});
  bool gsm = false;
  SmsLength(ToUtf16(text), gsm);
  // One character outside the GSM tables clears gsm; the length SmsLength returns is not needed
  // here.
  if (!gsm) arguments.push_back("-unicode");
  arguments.insert(arguments.end(), {"-text", text});
  auto run = device::RunProgram("/usr/bin/env", arguments);
  if (!run) return Error{run.ErrorMessage()};
  if (run->exitCode != 0) {
    std::string said = run->err.empty() ? run->out : run->err;
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
    return Error{smsd.injectProgram + " failed (" + std::to_string(run->exitCode) + "): " + said};
  }
  return {};
}

}  // namespace corv::announce
