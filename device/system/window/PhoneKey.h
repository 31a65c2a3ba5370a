// The phone's keys as they reach the window system: the two soft keys, Back, the
// four directions, the action key, and typed text. Their names are the ones the
// device's command line and the tests use: soft1 soft2 back up down left right
// action, and text:STRING.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/system/Export.h"

namespace corv::device {

enum class PhoneKey { Soft1, Soft2, Back, Up, Down, Left, Right, Action, Text };

struct KeyPress {
  PhoneKey key = PhoneKey::Action;
  // What is typed, for PhoneKey::Text.
  std::u16string text;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// The key of a name ("soft1", "text:abc"); none for a name that is no key.
CORV_SYSTEM_API std::optional<KeyPress> ParseKey(std::string_view name);

}  // namespace corv::device
