// The one conversion between UTF-16 (platform text) and UTF-8 (files that are UTF-8,
// and the edge to the host). Malformed input never fails: an unpaired surrogate or
// an invalid UTF-8 sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace corv {

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// True when every byte of the text belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

// True when the text holds an unpaired surrogate, which UTF-8 cannot carry.
bool HasUnpairedSurrogate(std::u16string_view text);

}  // namespace corv
