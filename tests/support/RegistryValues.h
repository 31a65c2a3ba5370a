// Raw registry values for tests: writing and reading exact bytes through any Registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace corv::test {

using Bytes = std::vector<std::uint8_t>;

struct StoredValue {
  DWORD type = REG_NONE;
  Bytes data;
  friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

// Creates the key as needed and writes the value with exactly these bytes; throws
// when the registry refuses.
void PutValue(Registry& registry, HKEY root, const char16_t* path, const char16_t* name, DWORD type,
              const Bytes& data);

// The value as stored; none when the key or the value is missing.
std::optional<StoredValue> GetValue(Registry& registry, HKEY root, const char16_t* path,
                                    const char16_t* name);

}  // namespace corv::test
