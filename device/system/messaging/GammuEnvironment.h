// What gammu-smsd tells the program it runs for each received message (its
// RunOnReceive hook): the message in the environment, SMS_MESSAGES physical messages
// that are the parts of one SMS in their order, each with SMS_n_NUMBER and
// SMS_n_TEXT. Reading it is a pure function of the variables, so that any
// environment a modem daemon could make can be tried on it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

// Environment variables by name.
using GammuEnvironment = std::map<std::string, std::string, std::less<>>;

struct GammuSms {
  // The sender, as SMS_1_NUMBER gives it; may be empty, which the SMS transport refuses.
  std::u16string from;
  // The texts of all parts, joined in their order.
  std::u16string text;
  // How many physical messages the SMS came in.
  std::size_t parts = 0;
  // Set when the daemon runs under a locale that is not UTF-8, in which it hands
  // over every character outside ASCII as "?".
  std::string localeWarning;
};

// The most parts one concatenated SMS can have.
inline constexpr std::size_t kMostGammuParts = 255;

// The SMS of the environment; a refusal that names the variable when there is no
// message, a count that is not one, or a part without text (a binary message).
// Text that is not UTF-8 comes with its bad bytes replaced.
CORV_SYSTEM_API Result<GammuSms> ReadGammuSms(const GammuEnvironment& environment);

// The variables of a process environment (the "NAME=value" strings of environ).
CORV_SYSTEM_API GammuEnvironment GammuEnvironmentOf(char* const* variables);

}  // namespace corv::device
