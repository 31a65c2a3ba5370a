/*
 * Turns property values between three forms: the caller's CEPROPVAL, the StoredProperty held in
 * memory, and the flat bytes of a record. A value enters through StoreProperty, is written by
 * EncodeProperties and read back by DecodeProperties. For a read, ReadBufferSize measures one
 * block and FillReadBuffer lays it out, so both must walk the same list and step through it alike.
 * The type inside each property id decides how a value is stored and decoded, so id and variant
 * alternative must agree.
 */
#include "device/system/database/RecordProperties.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/FileTimeTicks.h"
#include "text/TextBytes.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// Rounds up by whole-number division, so alignment may be any nonzero number: 13 with alignment 8
// gives 20 / 8 * 8 = 16, and 16 stays 16.
std::size_t AlignUp(std::size_t size, std::size_t alignment) {
  return (size + alignment - 1) / alignment * alignment;
}

// Lowest byte first whatever the host's byte order, as Reader::Get expects: 0x01020304 is written
// 04 03 02 01.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads fields in order from bytes it does not own. at never passes the end, so the subtraction in
// the length checks cannot wrap, and a field that does not fit leaves at where it was.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
  bool Done() const { return at == bytes.size(); }
  // The width is in bytes and may be at most 8, the size of the result.
  std::optional<std::uint64_t> Get(std::size_t width) {
    if (bytes.size() - at < width) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
    at += width;
    return value;
  }
  // The span points into the input and copies nothing, so it is good only while the input bytes
  // live.
  std::optional<std::span<const std::uint8_t>> Take(std::size_t count) {
    if (bytes.size() - at < count) return std::nullopt;
    auto taken = bytes.subspan(at, count);
    at += count;
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

}  // namespace

std::optional<StoredProperty> StoreProperty(const CEPROPVAL& value) {
  StoredProperty stored{value.propid, std::int64_t{0}};
  switch (TypeFromPropId(value.propid)) {
    case CEVT_I2:
      stored.value = std::int64_t{value.val.iVal};
      break;
    case CEVT_UI2:
      stored.value = std::int64_t{value.val.uiVal};
      break;
    case CEVT_I4:
      stored.value = std::int64_t{value.val.lVal};
      break;
    case CEVT_UI4:
      stored.value = std::int64_t{value.val.ulVal};
      break;
    case CEVT_BOOL:
      // Each nonzero flag becomes 1, so that equal flags have equal sort keys.
      stored.value = std::int64_t{value.val.boolVal != 0};
      break;
    case CEVT_FILETIME:
      stored.value = TicksOf(value.val.filetime);
      break;
    case CEVT_R8:
      stored.value = value.val.dblVal;
      break;
    case CEVT_LPWSTR: {
      if (value.val.lpwstr == nullptr) return std::nullopt;
      std::size_t length = 0;
      while (value.val.lpwstr[length] != 0) {
        // The limit counts bytes without the terminator: 32767 units make 65534 bytes and pass,
        // one more makes 65536 and is refused. Checking inside the loop also ends the scan of an
        // overlong text early.
        if (++length * 2 > kMaxPropertyBytes) return std::nullopt;
      }
      stored.value = std::u16string(value.val.lpwstr, length);
      break;
    }
    case CEVT_BLOB: {
      const CEBLOB& blob = value.val.blob;
      // A null pointer is accepted with a count of 0, which stores an empty block.
      if (blob.dwCount > kMaxPropertyBytes || (blob.dwCount > 0 && blob.lpb == nullptr)) {
        return std::nullopt;
      }
      stored.value = std::vector<std::uint8_t>(blob.lpb, blob.lpb + blob.dwCount);
      break;
    }
    default:
      return std::nullopt;
  }
  return stored;
}

// Writes each property as its id and then its value, with no count of properties and no separate
// type. Numbers take 8 bytes even for 16-bit types; texts and blocks carry a 4-byte length first.
std::vector<std::uint8_t> EncodeProperties(const std::vector<StoredProperty>& properties) {
  std::vector<std::uint8_t> out;
  for (const auto& property : properties) {
    Put32(out, property.id);
    if (auto* number = std::get_if<std::int64_t>(&property.value)) {
      Put64(out, static_cast<std::uint64_t>(*number));
    } else if (auto* real = std::get_if<double>(&property.value)) {
      std::uint64_t bits;
      std::memcpy(&bits, real, sizeof bits);
      Put64(out, bits);
    } else if (auto* text = std::get_if<std::u16string>(&property.value)) {
      // The length is in UTF-16 units, not bytes; DecodeProperties doubles it.
      Put32(out, static_cast<std::uint32_t>(text->size()));
      std::vector<std::uint8_t> bytes = TextToBytes(*text);
      out.insert(out.end(), bytes.begin(), bytes.end());
    } else {
      const auto& blob = std::get<std::vector<std::uint8_t>>(property.value);
      Put32(out, static_cast<std::uint32_t>(blob.size()));
      out.insert(out.end(), blob.begin(), blob.end());
    }
  }
  return out;
}

// Properties come back in stored order. Empty input is a record without properties, while an
// unknown type or a field cut short rejects the whole record, not just that property.
std::optional<std::vector<StoredProperty>> DecodeProperties(std::span<const std::uint8_t> bytes) {
  std::vector<StoredProperty> properties;
  Reader in(bytes);
  while (!in.Done()) {
    auto id = in.Get(4);
    if (!id) return std::nullopt;
    StoredProperty property{static_cast<CEPROPID>(*id), std::int64_t{0}};
    switch (TypeFromPropId(property.id)) {
      case CEVT_I2:
      case CEVT_UI2:
      case CEVT_I4:
      case CEVT_UI4:
      case CEVT_BOOL:
      case CEVT_FILETIME: {
        auto number = in.Get(8);
        if (!number) return std::nullopt;
        property.value = static_cast<std::int64_t>(*number);
        break;
      }
      case CEVT_R8: {
        auto bits = in.Get(8);
        if (!bits) return std::nullopt;
        double real;
        std::memcpy(&real, &*bits, sizeof real);
        property.value = real;
        break;
      }
      case CEVT_LPWSTR: {
        auto length = in.Get(4);
        if (!length) return std::nullopt;
        // The length came from 4 bytes but is held in 64 bits, so doubling it cannot overflow;
        // Take then refuses what goes past the end.
        auto raw = in.Take(*length * 2);
        if (!raw) return std::nullopt;
        auto text = BytesToText(*raw);
        if (!text) return std::nullopt;
        property.value = std::move(*text);
        break;
      }
      case CEVT_BLOB: {
        auto length = in.Get(4);
        if (!length) return std::nullopt;
        auto raw = in.Take(*length);
        if (!raw) return std::nullopt;
        property.value = std::vector<std::uint8_t>(raw->begin(), raw->end());
        break;
      }
      default:
        return std::nullopt;
    }
    properties.push_back(std::move(property));
  }
  return properties;
}

// Must add up just as FillReadBuffer places data. After an array of S bytes, a 3-byte block
// followed by the text "ab" ends at S + 3, is aligned to S + 4, and needs 6 more bytes with the
// terminator: S + 10.
std::size_t ReadBufferSize(const std::vector<WantedProperty>& properties) {
  std::size_t size = AlignUp(properties.size() * sizeof(CEPROPVAL), alignof(CEPROPVAL));
  for (const auto& wanted : properties) {
    if (wanted.found == nullptr) continue;
    if (auto* text = std::get_if<std::u16string>(&wanted.found->value)) {
      size = AlignUp(size, alignof(char16_t)) + (text->size() + 1) * sizeof(char16_t);
    } else if (auto* blob = std::get_if<std::vector<std::uint8_t>>(&wanted.found->value)) {
      size += blob->size();
    }
  }
  // An empty list still gets room for one CEPROPVAL, so the size is never 0.
  return std::max<std::size_t>(size, sizeof(CEPROPVAL));
}

// The buffer must be aligned for CEPROPVAL and hold at least ReadBufferSize bytes for the same
// list. Texts and blocks are reached by pointers into this same buffer, so a copy of its bytes
// elsewhere would still point here.
void FillReadBuffer(const std::vector<WantedProperty>& properties, BYTE* buffer) {
  auto* values = reinterpret_cast<CEPROPVAL*>(buffer);
  std::size_t data = AlignUp(properties.size() * sizeof(CEPROPVAL), alignof(CEPROPVAL));
  for (std::size_t i = 0; i < properties.size(); ++i) {
    CEPROPVAL& value = *new (&values[i]) CEPROPVAL{};
    value.propid = properties[i].id;
    const StoredProperty* found = properties[i].found;
    if (found == nullptr) {
      value.wFlags = CEDB_PROPNOTFOUND;
      continue;
    }
    // The id reported is the stored one, whose type matches the value that follows, even if the
    // wanted id differs.
    value.propid = found->id;
    if (auto* number = std::get_if<std::int64_t>(&found->value)) {
      switch (TypeFromPropId(found->id)) {
        case CEVT_I2:
          value.val.iVal = static_cast<short>(*number);
          break;
        case CEVT_UI2:
          value.val.uiVal = static_cast<unsigned short>(*number);
          break;
        case CEVT_I4:
          value.val.lVal = static_cast<LONG>(*number);
          break;
        case CEVT_UI4:
          value.val.ulVal = static_cast<ULONG>(*number);
          break;
        case CEVT_BOOL:
          value.val.boolVal = static_cast<BOOL>(*number);
          break;
        default: {
          value.val.filetime = FileTimeOf(*number);
        }
      }
    } else if (auto* real = std::get_if<double>(&found->value)) {
      value.val.dblVal = *real;
    } else if (auto* text = std::get_if<std::u16string>(&found->value)) {
      // A block of odd length may have left data at an odd offset, where a char16_t must not
      // stand.
      data = AlignUp(data, alignof(char16_t));
      auto* target = reinterpret_cast<char16_t*>(buffer + data);
      std::memcpy(target, text->data(), text->size() * sizeof(char16_t));
      target[text->size()] = 0;
      value.val.lpwstr = target;
      data += (text->size() + 1) * sizeof(char16_t);
    } else {
      const auto& blob = std::get<std::vector<std::uint8_t>>(found->value);
      value.val.blob.dwCount = static_cast<DWORD>(blob.size());
      value.val.blob.lpb = buffer + data;
      // An empty vector may have a null data pointer, which memcpy does not allow even for 0
      // bytes.
      if (!blob.empty()) std::memcpy(buffer + data, blob.data(), blob.size());
      data += blob.size();
    }
  }
}

// A missing property gives the monostate key. CEDB_SORT_CASEINSENSITIVE changes texts only; the
// other kinds become keys as they are.
SortKey SortKeyOf(const StoredProperty* property, DWORD sortFlags) {
  if (property == nullptr) return std::monostate{};
  if (auto* number = std::get_if<std::int64_t>(&property->value)) return *number;
  if (auto* real = std::get_if<double>(&property->value)) return *real;
  if (auto* text = std::get_if<std::u16string>(&property->value)) {
    // UTF-8 strings compare in code point order, which UTF-16 units do not: U+1F600 begins with
    // unit D83D, below U+FF5E, yet its first UTF-8 byte F0 is above EF.
    if ((sortFlags & CEDB_SORT_CASEINSENSITIVE) == 0) return ToUtf8(*text);
    return ToUtf8(ToLowerCase(*text));
  }
  return std::get<std::vector<std::uint8_t>>(property->value);
}

}  // namespace corv::device
