/*
 * Measures, folds, compares and copies UTF-16 text by code unit. Comparison and whole-text folding
 * both go through the single-unit ToLowerCase, so two texts compare equal exactly when their
 * folded forms are identical.
 */
#include "text/WideText.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace corv {
namespace {

// The case tables of the host's built-in UTF-8 locale, opened once; towlower_l with
// an explicit locale is safe from any thread.
locale_t CaseLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::size_t WideLength(const char16_t* text) {
  if (text == nullptr) return 0;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

std::u16string_view WideView(const char16_t* text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view(text, WideLength(text));
}

char16_t ToLowerCase(char16_t c) {
  // ASCII is folded without the locale, so it works even if the locale cannot be opened.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // Halves of a pair have no case of their own and stay as they are.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  locale_t locale = CaseLocale();
  if (locale == static_cast<locale_t>(0)) return c;
  wint_t lower = towlower_l(static_cast<wint_t>(c), locale);
  // A result that does not fit in one code unit is dropped for the original.
  return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

std::u16string ToLowerCase(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = ToLowerCase(c);
  return lower;
}

int CompareIgnoreCase(std::u16string_view a, std::u16string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = ToLowerCase(a[i]);
    char16_t y = ToLowerCase(b[i]);
    // Folding down affects order too: "_" (0x5F) sorts before "A", compared as 0x61.
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t CopyTruncated(std::u16string_view text, char16_t* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  // One place is kept for the NUL: "hello" into capacity 4 copies "hel" and returns 3.
  std::size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

}  // namespace corv
