#include "announce/SmsText.h"

#include "text/Utf.h"

namespace corv::announce {
namespace {

// The GSM 03.38 default alphabet, and its extension table whose characters take two
// places.
constexpr std::u16string_view kGsmBasic =
    u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
constexpr std::u16string_view kGsmExtension = u"^{}\\[~]|€\f";

bool IsRemoved(char16_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
         c == 0x200f || c == 0x061c || c == 0xfeff;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xd800 && c <= 0xdbff; }

// Replaces every {name} of the pattern.
std::u16string Replace(std::u16string text, std::u16string_view name, std::u16string_view value) {
  for (std::size_t at = text.find(name); at != std::u16string::npos;
       at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

// The text cut to its first count UTF-16 units, never inside a surrogate pair.
std::u16string CutUnits(std::u16string text, std::size_t count) {
  if (text.size() <= count) return text;
  if (count > 0 && IsHighSurrogate(text[count - 1])) --count;
  text.resize(count);
  return text;
}

}  // namespace

std::u16string CleanSmsField(std::string_view text) {
  std::u16string wide = ToUtf16(text);
  std::u16string clean;
  for (char16_t c : wide) {
    if (!IsRemoved(c)) clean.push_back(c);
  }
  return clean;
}

std::size_t SmsLength(std::u16string_view text, bool& gsmAlphabet) {
  std::size_t septets = 0;
  gsmAlphabet = true;
  for (char16_t c : text) {
    if (kGsmBasic.find(c) != std::u16string_view::npos) {
      ++septets;
    } else if (kGsmExtension.find(c) != std::u16string_view::npos) {
      septets += 2;
    } else {
      gsmAlphabet = false;
      break;
    }
  }
  return gsmAlphabet ? septets : text.size();
}

bool FitsOneSms(std::u16string_view text) {
  bool gsm = false;
  std::size_t length = SmsLength(text, gsm);
  return length <= (gsm ? 160u : 70u);
}

std::string ComposeSmsText(std::string_view pattern, std::string_view account, std::size_t count,
                           std::string_view from) {
  std::u16string base = CleanSmsField(pattern);
  base = Replace(std::move(base), u"{account}", CleanSmsField(account));
  base = Replace(std::move(base), u"{count}", ToUtf16(std::to_string(count)));
  // The sender is shortened first, so that the configured words stay whole.
  std::u16string sender = CutUnits(CleanSmsField(from), 160);
  std::u16string text = Replace(base, u"{from}", sender);
  // The new length is taken before the text is moved into the cut: the order in which
  // a call's arguments are made is the compiler's.
  while (!FitsOneSms(text) && !sender.empty()) {
    std::size_t shorter = sender.size() - 1;
    sender = CutUnits(std::move(sender), shorter);
    text = Replace(base, u"{from}", sender);
  }
  while (!FitsOneSms(text)) {
    std::size_t shorter = text.size() - 1;
    text = CutUnits(std::move(text), shorter);
  }
  return ToUtf8(text);
}

}  // namespace corv::announce
