/*
 * Rewrites text byte by byte so that control characters appear as visible escapes. Printable finds
 * them and AppendEscape spells each one; ShownTime runs Printable first and then changes a single
 * character.
 */
#include "device/host/TerminalText.h"

#include <cstdio>

namespace corv::host {
namespace {

void AppendEscape(std::string& out, unsigned code) {
  switch (code) {
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04x", code);
      out += text;
    }
  }
}

}  // namespace

std::string Printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // the test for control characters.
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(out, byte);
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: terminals take U+009B as the start of a control sequence.
      AppendEscape(out, static_cast<unsigned char>(utf8[++i]));
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

std::string ShownTime(std::string_view isoTime) {
  std::string text = Printable(isoTime);
  // Index 10 follows a ten-character date such as 2026-12-22; shorter text is left alone.
  if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
  return text;
}

}  // namespace corv::host
