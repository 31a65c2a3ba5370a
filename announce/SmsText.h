// SmsText: the text of an announcement SMS, made from the configured template. What a
// mail's sender controls (its From) enters only through {from}, cleaned of control
// and direction characters and shortened so that the whole text fits one SMS: 160
// characters of the GSM alphabet, or 70 UTF-16 units for any other text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corv::announce {

// The text with control characters (C0, DEL, C1), line and paragraph separators and
// bidirectional overrides removed; invalid UTF-8 becomes U+FFFD.
std::u16string CleanSmsField(std::string_view text);
// The length of the text in one SMS, and whether it fits one.
std::size_t SmsLength(std::u16string_view text, bool& gsmAlphabet);
bool FitsOneSms(std::u16string_view text);

// The template with {account}, {count} and {from} replaced, as one SMS (UTF-8).
std::string ComposeSmsText(std::string_view pattern, std::string_view account, std::size_t count,
                           std::string_view from);

}  // namespace corv::announce
