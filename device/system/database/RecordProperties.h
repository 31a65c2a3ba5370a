// The properties of one property-database record as the device stores them, and the
// read buffer a caller gets: an array of CEPROPVAL followed by the texts and byte
// blocks they point at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "device/system/Export.h"
#include "platform/PropertyDatabase.h"

namespace corv::device {

// Integers, flags and file times as 64-bit integers; R8 as double; texts; blocks.
using PropertyValue = std::variant<std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;

struct StoredProperty {
  CEPROPID id = 0;
  PropertyValue value;
};

// A value as a sort key sees it; none for a missing property.
using SortKey =
    std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

// Properties larger than the record format holds are refused.
inline constexpr std::size_t kMaxPropertyBytes = 65535;
inline constexpr std::size_t kMaxRecordBytes = 128 * 1024;

// The stored form of a caller's value; none for an unknown type, a null text or block,
// or a value too large.
CORV_SYSTEM_API std::optional<StoredProperty> StoreProperty(const CEPROPVAL& value);

CORV_SYSTEM_API std::vector<std::uint8_t> EncodeProperties(
    const std::vector<StoredProperty>& properties);
// None for bytes that are not a record.
CORV_SYSTEM_API std::optional<std::vector<StoredProperty>> DecodeProperties(
    std::span<const std::uint8_t> bytes);

// A wanted property that the record lacks is given with CEDB_PROPNOTFOUND.
struct WantedProperty {
  CEPROPID id = 0;
  const StoredProperty* found = nullptr;
};

// The size of the read buffer for these properties, and its filling.
CORV_SYSTEM_API std::size_t ReadBufferSize(std::span<const WantedProperty> properties);
CORV_SYSTEM_API void FillReadBuffer(std::span<const WantedProperty> properties, BYTE* buffer);

CORV_SYSTEM_API SortKey SortKeyOf(const StoredProperty* property, DWORD sortFlags);

}  // namespace corv::device
