// Property: one property value as the device's message stores keep it, apart from
// the platform's SPropValue layout: numbers (PT_LONG, PT_I2, PT_BOOLEAN, PT_I8,
// PT_SYSTIME as ticks, PT_ERROR as its code), UTF-16 text with every code unit kept,
// 8-bit text and bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/system/Export.h"
#include "platform/MapiTypes.h"

namespace corv::device {

struct Property {
  using Bytes = std::vector<std::uint8_t>;
  using Value = std::variant<std::int64_t, std::u16string, std::string, Bytes>;

  ULONG tag = 0;
  Value value;

  static Property Number(ULONG tag, std::int64_t number) { return {tag, number}; }
  static Property Text(ULONG tag, std::u16string text) { return {tag, std::move(text)}; }
  static Property Binary(ULONG tag, Bytes bytes) { return {tag, std::move(bytes)}; }
  // The value of a property the object lacks, or could not give.
  static Property Missing(ULONG tag, SCODE error = MAPI_E_NOT_FOUND) {
    return {PROP_TAG(PT_ERROR, PROP_ID(tag)), std::int64_t{error}};
  }

  ULONG Type() const { return PROP_TYPE(tag); }
  ULONG Id() const { return PROP_ID(tag); }
  // The value read as its type says; a default for another type.
  std::int64_t AsNumber() const;
  std::u16string AsText() const;
};

// The properties of one object by property identifier.
using PropertyMap = std::map<ULONG, Property>;

// The value of a platform SPropValue; none for a type the stores do not keep.
CORV_SYSTEM_API std::optional<Property> FromPropValue(const SPropValue& value);

// The value of the property for a request of the tag: the stored value when the
// types agree, or the request is PT_UNSPECIFIED; UTF-16 text also as PT_STRING8
// (UTF-8); otherwise missing.
CORV_SYSTEM_API Property AnswerFor(ULONG requestedTag, const Property* stored);

// A number property's value, or fallback when it is missing or of another type.
CORV_SYSTEM_API std::int64_t NumberOr(const PropertyMap& properties, ULONG tag,
                                      std::int64_t fallback);
// A text property's value, or empty.
CORV_SYSTEM_API std::u16string TextOr(const PropertyMap& properties, ULONG tag);

}  // namespace corv::device
