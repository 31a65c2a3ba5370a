// UTF-16 text as the bytes the registry and the device's databases keep: code units
// in little-endian order, as on the phone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// The bytes of text; any NULs in it are kept.
std::vector<std::uint8_t> TextToBytes(std::u16string_view text);

// The code units of data; none when its length is odd.
std::optional<std::u16string> BytesToText(std::span<const std::uint8_t> data);

}  // namespace corv
