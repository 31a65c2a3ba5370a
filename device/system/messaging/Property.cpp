/*
 * Converts platform property values into the stores' own form and answers typed requests from
 * them. The tag's type decides which alternative of the variant is held, and the readers check one
 * or the other before they take a value, giving a default instead of failing.
 */
#include "device/system/messaging/Property.h"

#include "base/FileTimeTicks.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {

std::int64_t Property::AsNumber() const {
  const auto* number = std::get_if<std::int64_t>(&value);
  return number != nullptr ? *number : 0;
}

std::u16string Property::AsText() const {
  const auto* text = std::get_if<std::u16string>(&value);
  return text != nullptr ? *text : std::u16string();
}

// The value is copied, so the caller's buffers may go afterwards. Null strings give none, and so
// does a binary with a size but no pointer; a binary of size 0 may have a null pointer.
std::optional<Property> FromPropValue(const SPropValue& value) {
  ULONG tag = value.ulPropTag;
  switch (PROP_TYPE(tag)) {
    case PT_I2:
      return Property::Number(tag, value.Value.i);
    case PT_LONG:
      return Property::Number(tag, value.Value.l);
    case PT_BOOLEAN:
      return Property::Number(tag, value.Value.b != 0 ? 1 : 0);
    case PT_I8:
      return Property::Number(tag, value.Value.li);
    case PT_SYSTIME:
      return Property::Number(tag, TicksOf(value.Value.ft));
    case PT_UNICODE:
      if (value.Value.lpszW == nullptr) return std::nullopt;
      return Property::Text(tag, std::u16string(WideView(value.Value.lpszW)));
    case PT_STRING8:
      if (value.Value.lpszA == nullptr) return std::nullopt;
      return Property{tag, std::string(value.Value.lpszA)};
    case PT_BINARY: {
      const SBinary& bin = value.Value.bin;
      if (bin.cb > 0 && bin.lpb == nullptr) return std::nullopt;
      return Property::Binary(tag, Property::Bytes(bin.lpb, bin.lpb + bin.cb));
    }
    default:
      return std::nullopt;
  }
}

Property AnswerFor(ULONG requestedTag, const Property* stored) {
  if (stored == nullptr) return Property::Missing(requestedTag);
  ULONG wanted = PROP_TYPE(requestedTag);
  // An unspecified request gets the stored tag back, which tells the caller the real type.
  if (wanted == PT_UNSPECIFIED || wanted == stored->Type()) return *stored;
  if (wanted == PT_STRING8 && stored->Type() == PT_UNICODE) {
    return Property{requestedTag, ToUtf8(stored->AsText())};
  }
  // 8-bit text is read as UTF-8. std::get throws unless a PT_STRING8 property really holds a
  // std::string.
  if (wanted == PT_UNICODE && stored->Type() == PT_STRING8) {
    return Property::Text(requestedTag, ToUtf16(std::get<std::string>(stored->value)));
  }
  // Numbers are not converted: a PT_LONG request for a stored PT_I2 is answered as missing.
  return Property::Missing(requestedTag);
}

std::int64_t NumberOr(const PropertyMap& properties, ULONG tag, std::int64_t fallback) {
  auto found = properties.find(PROP_ID(tag));
  // The map is keyed by identifier alone, so the type has to be compared here.
  if (found == properties.end() || found->second.Type() != PROP_TYPE(tag)) return fallback;
  return found->second.AsNumber();
}

std::u16string TextOr(const PropertyMap& properties, ULONG tag) {
  auto found = properties.find(PROP_ID(tag));
  if (found == properties.end() || found->second.Type() != PT_UNICODE) return {};
  return found->second.AsText();
}

}  // namespace corv::device
