#include "device/system/messaging/HeaderText.h"

#include <optional>

#include "device/system/messaging/TransferEncoding.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

struct EncodedWord {
  std::u16string text;
  // Where the word ends in the raw text.
  std::size_t end = 0;
};

// The encoded word that begins at raw[start], if one does and it can be decoded.
std::optional<EncodedWord> ReadEncodedWord(std::string_view raw, std::size_t start) {
  if (raw.compare(start, 2, "=?") != 0) return std::nullopt;
  std::size_t charsetEnd = raw.find('?', start + 2);
  if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= raw.size() ||
      raw[charsetEnd + 2] != '?') {
    return std::nullopt;
  }
  char encoding = raw[charsetEnd + 1];
  std::size_t textStart = charsetEnd + 3;
  std::size_t textEnd = raw.find("?=", textStart);
  if (textEnd == std::string_view::npos) return std::nullopt;
  std::string_view charset = raw.substr(start + 2, charsetEnd - start - 2);
  // RFC 2231 lets a language follow the charset: "utf-8*en".
  charset = charset.substr(0, charset.find('*'));
  std::string_view encoded = raw.substr(textStart, textEnd - textStart);
  if (encoded.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  std::string bytes;
  if (encoding == 'B' || encoding == 'b') {
    bytes = DecodeBase64(encoded);
  } else if (encoding == 'Q' || encoding == 'q') {
    bytes = DecodeQuotedPrintable(encoded, true);
  } else {
    return std::nullopt;
  }
  auto text = DecodeCharset(bytes, charset);
  if (!text) return std::nullopt;
  return EncodedWord{std::move(*text), textEnd + 2};
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::u16string DecodeHeaderText(std::string_view raw) {
  std::u16string text;
  std::size_t plainStart = 0;
  bool afterWord = false;
  std::size_t i = 0;
  while (i < raw.size()) {
    auto word = raw[i] == '=' ? ReadEncodedWord(raw, i) : std::nullopt;
    if (!word) {
      ++i;
      continue;
    }
    // White space between two encoded words is not part of the text.
    std::string_view between = raw.substr(plainStart, i - plainStart);
    if (!(afterWord && IsBlank(between))) text += DecodeUndeclared(between);
    text += word->text;
    i = plainStart = word->end;
    afterWord = true;
  }
  text += DecodeUndeclared(raw.substr(plainStart));
  return text;
}

std::string EncodeHeaderText(std::u16string_view text) {
  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) return ToUtf8(text);
  // 39 bytes make 52 characters of base64: a word of 64, which leaves room for the
  // field's name on the first line.
  constexpr std::size_t kBytesPerWord = 39;
  std::string utf8 = ToUtf8(text);
  std::string encoded;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t end = std::min(utf8.size(), i + kBytesPerWord);
    // A word ends on a character's boundary.
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    if (!encoded.empty()) encoded += "\r\n ";
    encoded += "=?UTF-8?B?" + EncodeBase64(std::string_view(utf8).substr(i, end - i)) + "?=";
    i = end;
  }
  return encoded;
}

}  // namespace corv::device
