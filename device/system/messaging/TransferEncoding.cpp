/*
 * Converts message content between its transfer form and text: base64 both ways, quoted-printable
 * back to bytes, and bytes in a few character sets to UTF-16. Decoding takes two steps, first the
 * transfer encoding to raw bytes, then the character set to text. The functions keep no state
 * between calls, and the decoders skip or pass through malformed input instead of reporting it.
 */
#include "device/system/messaging/TransferEncoding.h"

#include <cctype>

#include "text/Utf.h"

namespace corv::device {
namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Windows-1252's characters for 0x80..0x9F; 0 where it has none (then the byte's
// Latin-1 meaning is taken).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Maps each byte to exactly one UTF-16 unit, so it accepts any input. With windows1252 set, 0x80
// becomes U+20AC, while 0x81 has no table entry and stays U+0081.
std::u16string DecodeSingleByte(std::string_view bytes, bool windows1252) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    char16_t mapped = byte;
    if (windows1252 && byte >= 0x80 && byte < 0xA0 && kWindows1252High[byte - 0x80] != 0) {
      mapped = kWindows1252High[byte - 0x80];
    }
    text.push_back(mapped);
  }
  return text;
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes from 0x80 up would be where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kBase64Digits[(group >> 18) & 63];
    text += kBase64Digits[(group >> 12) & 63];
    // A short last group is padded: "M" (0x4D) gives the digits 19 and 16, then two pad signs,
    // "TQ==".
    text += i + 1 < bytes.size() ? kBase64Digits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64Digits[group & 63] : '=';
  }
  return text;
}

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int value = Base64Value(c);
    // Line breaks and other characters outside the alphabet are skipped without disturbing the
    // bits gathered so far.
    if (value < 0) continue;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    // At most 6 bits are left over between digits, so one digit completes at most one byte. For
    // "TQ", 12 bits are held, the top 8 give 0x4D and the last 4 are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return bytes;
}

std::string DecodeQuotedPrintable(std::string_view text, bool underscoreIsSpace) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_' && underscoreIsSpace) {
      bytes.push_back(' ');
    } else if (c == '=' && i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
      // A soft line break.
      i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 2 : 1;
    } else if (c == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2])));
      i += 2;
    } else {
      // An equals sign that starts neither a line break nor two hex digits is kept literally, as
      // in "=ZZ".
      bytes.push_back(c);
    }
  }
  return bytes;
}

std::optional<std::u16string> DecodeCharset(std::string_view bytes, std::string_view charset) {
  std::string name = Lower(charset);
  if (name == "utf-8" || name == "utf8") return ToUtf16(bytes);
  if (name == "us-ascii" || name == "ascii" || name == "iso-8859-1" || name == "latin1" ||
      name == "iso_8859-1" || name == "latin-1") {
    return DecodeSingleByte(bytes, false);
  }
  if (name == "windows-1252" || name == "cp1252") return DecodeSingleByte(bytes, true);
  // Tells the caller that the name is unknown, as opposed to text that decoded as empty.
  return std::nullopt;
}

// UTF-8 must be tested first, since any bytes decode as Windows-1252: C3 A9 is valid UTF-8 and
// gives U+00E9, while a lone E9 is not and reaches U+00E9 through the fallback.
std::u16string DecodeUndeclared(std::string_view bytes) {
  return IsValidUtf8(bytes) ? ToUtf16(bytes) : DecodeSingleByte(bytes, true);
}

}  // namespace corv::device
