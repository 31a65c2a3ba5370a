// GammuInject: hands an SMS to gammu-smsd through its inject program, which puts it
// into the daemon's outbox. The program runs with its arguments as they are, never
// through a shell, in a UTF-8 locale so that it reads the text as UTF-8.
#pragma once

#include <string>

#include "announce/AnnounceConfig.h"
#include "base/Result.h"

namespace corv::announce {

// Whether the text is a phone number the inject program takes: an optional "+" and
// 3 to 20 digits.
bool IsPhoneNumber(const std::string& number);

// Sends the text (one SMS, UTF-8) to the number; an error carries what the program said.
Result<void> InjectSms(const SmsdConfig& smsd, const std::string& number, const std::string& text);

}  // namespace corv::announce
