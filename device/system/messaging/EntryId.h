// Entry identifiers as the device's message stores make them: four flag bytes (0),
// the provider's mark "CV", the object's type and sixteen random bytes. They are
// unique on the device and never change, also when a message moves; nothing outside
// the stores reads their parts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/system/Export.h"
#include "platform/MapiTypes.h"

namespace corv::device {

using EntryId = std::vector<std::uint8_t>;

// A new identifier for an object of the type (MAPI_STORE, MAPI_FOLDER, MAPI_MESSAGE).
CORV_SYSTEM_API EntryId NewEntryId(ULONG objectType);

// The bytes of an identifier passed to a call; empty for none.
inline std::span<const std::uint8_t> EntryIdBytes(ULONG size, const ENTRYID* entryId) {
  if (entryId == nullptr || size == 0) return {};
  return {reinterpret_cast<const std::uint8_t*>(entryId), size};
}

// True when both name the same object: the flag bytes do not count.
CORV_SYSTEM_API bool SameEntryId(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Lower-case hexadecimal, two digits a byte.
CORV_SYSTEM_API std::string HexText(std::span<const std::uint8_t> bytes);

}  // namespace corv::device
