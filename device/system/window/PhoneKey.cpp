/*
 * Turns a key's written name into a KeyPress by exact, case-sensitive match, with the text prefix
 * tried before the fixed names.
 */
#include "device/system/window/PhoneKey.h"

#include <array>
#include <utility>

#include "text/Utf.h"

namespace corv::device {

std::optional<KeyPress> ParseKey(std::string_view name) {
  constexpr std::string_view kTextPrefix = "text:";
  if (name.substr(0, kTextPrefix.size()) == kTextPrefix) {
    // All that follows the prefix is the text, further colons included; "text:" alone gives a Text
    // key with an empty string.
    return KeyPress{PhoneKey::Text, ToUtf16(name.substr(kTextPrefix.size()))};
  }
  static constexpr std::array<std::pair<std::string_view, PhoneKey>, 8> kNames{{
      {"soft1", PhoneKey::Soft1},
      {"soft2", PhoneKey::Soft2},
      {"back", PhoneKey::Back},
      {"up", PhoneKey::Up},
      {"down", PhoneKey::Down},
      {"left", PhoneKey::Left},
      {"right", PhoneKey::Right},
      {"action", PhoneKey::Action},
  }};
  for (const auto& [known, key] : kNames) {
    if (name == known) return KeyPress{key, {}};
  }
  return std::nullopt;
}

}  // namespace corv::device
