// The names of the phone's keys, as the command line and the tests give them.
#include "device/system/window/PhoneKey.h"

#include <gtest/gtest.h>

namespace corv::device {
namespace {

// Runs a table of names through ParseKey and compares the whole result, key and text together.
TEST(PhoneKeyTest, NamesAreTheKeys) {
  // Case counts, so "Soft1" gives no key. What follows "text:" is read as UTF-8, so the bytes C3
  // A9 become one UTF-16 unit. The text may be empty, but the colon is required.
  const struct {
    const char* name;
    std::optional<KeyPress> key;
  } cases[] = {
      {"soft1", KeyPress{PhoneKey::Soft1, {}}},
      {"soft2", KeyPress{PhoneKey::Soft2, {}}},
      {"back", KeyPress{PhoneKey::Back, {}}},
      {"up", KeyPress{PhoneKey::Up, {}}},
      {"down", KeyPress{PhoneKey::Down, {}}},
      {"left", KeyPress{PhoneKey::Left, {}}},
      {"right", KeyPress{PhoneKey::Right, {}}},
      {"action", KeyPress{PhoneKey::Action, {}}},
      {"text:Ann 1", KeyPress{PhoneKey::Text, u"Ann 1"}},
      {"text:h\xC3\xA9", KeyPress{PhoneKey::Text, u"h\u00E9"}},
      {"text:", KeyPress{PhoneKey::Text, u""}},
      {"Soft1", std::nullopt},
      {"enter", std::nullopt},
      {"text", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(ParseKey(each.name), each.key) << each.name;
  }
}

}  // namespace
}  // namespace corv::device
