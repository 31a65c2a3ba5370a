// Helpers for the platform's NUL-terminated UTF-16 text: its length, case-insensitive
// comparison as _wcsicmp does it, and copying into fixed buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corv {

// Length of a NUL-terminated text; 0 for null.
std::size_t WideLength(const char16_t* text);

// The text up to its NUL as a view; empty for null.
std::u16string_view WideView(const char16_t* text);

// Compares as the platform's _wcsicmp: both texts folded to lower case, then by code
// unit. Negative, zero or positive.
int CompareIgnoreCase(std::u16string_view a, std::u16string_view b);
inline bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  return CompareIgnoreCase(a, b) == 0;
}

// One code unit in lower case, by the Unicode simple case mapping of the BMP; and a
// text with every code unit so, the form in which texts compare without case.
char16_t ToLowerCase(char16_t c);
std::u16string ToLowerCase(std::u16string_view text);

// Copies text into a buffer of capacity characters, always NUL-terminated; gives the
// number of characters copied without the NUL.
std::size_t CopyTruncated(std::u16string_view text, char16_t* buffer, std::size_t capacity);

}  // namespace corv
