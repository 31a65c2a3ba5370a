/*
 * Turns code units into byte pairs and back with shifts and masks, so the result does not depend
 * on the host's byte order.
 */
#include "text/TextBytes.h"

namespace corv {

std::vector<std::uint8_t> TextToBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

std::optional<std::u16string> BytesToText(std::span<const std::uint8_t> data) {
  if (data.size() % 2 != 0) return std::nullopt;
  std::u16string text(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bytes AC 20 give 0x20AC.
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  return text;
}

}  // namespace corv
