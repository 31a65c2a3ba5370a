/*
 * Builds the C structures that MAPI callers receive, in memory they give back through
 * FreeMapiBuffer. Each block starts with a Header, and the caller gets the address just behind it.
 * PackValues first adds up the size of all values, then writes the array and the data it points to
 * into one block, so a single free releases both. PackRows gives each row such a block of its own,
 * so a row set has to go through FreeRows instead.
 */
#include "device/system/messaging/MapiAllocation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/FileTimeTicks.h"

namespace corv::device {
namespace {

// Stands in the header while a block is in use; FreeMapiBuffer refuses a pointer that does not
// have it in front.
constexpr std::uint64_t kLiveMark = 0x43564D4150494255;  // "CVMAPIBU"
constexpr std::uint64_t kFreedMark = 0x43564D4150494446;

// Keeps what follows aligned for any value.
struct alignas(16) Header {
  std::uint64_t mark;
  // The bytes the caller asked for, without the header.
  std::uint64_t size;
};

// Rounds up to the next multiple of 16: 1 gives 16, 16 stays 16, and 17 gives 32.
std::size_t Aligned(std::size_t size) { return (size + 15) & ~std::size_t{15}; }

// The payload bytes a value needs beyond its SPropValue.
std::size_t PayloadSize(const Property& value) {
  if (const auto* text = std::get_if<std::u16string>(&value.value)) {
    // The terminator is counted too: "ab" needs 3 units, 6 bytes, and so takes 16.
    return Aligned((text->size() + 1) * sizeof(char16_t));
  }
  if (const auto* text = std::get_if<std::string>(&value.value)) return Aligned(text->size() + 1);
  if (const auto* bytes = std::get_if<Property::Bytes>(&value.value)) return Aligned(bytes->size());
  return 0;
}

// Writes one value, its payload at *payload, which moves past it.
void WriteValue(const Property& value, SPropValue& out, std::uint8_t*& payload) {
  out.ulPropTag = value.tag;
  switch (value.Type()) {
    case PT_I2:
      out.Value.i = static_cast<short>(value.AsNumber());
      return;
    case PT_BOOLEAN:
      out.Value.b = value.AsNumber() != 0 ? 1 : 0;
      return;
    case PT_I8:
      out.Value.li = value.AsNumber();
      return;
    case PT_SYSTIME:
      out.Value.ft = FileTimeOf(value.AsNumber());
      return;
    case PT_ERROR:
      out.Value.err = static_cast<SCODE>(value.AsNumber());
      return;
    case PT_UNICODE: {
      // std::get throws when the variant holds something else, so a PT_UNICODE value must hold a
      // u16string; the string and binary cases below have the same condition.
      const auto& text = std::get<std::u16string>(value.value);
      auto* place = reinterpret_cast<char16_t*>(payload);
      std::memcpy(place, text.data(), text.size() * sizeof(char16_t));
      place[text.size()] = 0;
      out.Value.lpszW = place;
      // The step must be the same PayloadSize that PackValues added up, or later payloads would
      // overlap or run past the block.
      payload += PayloadSize(value);
      return;
    }
    case PT_STRING8: {
      const auto& text = std::get<std::string>(value.value);
      auto* place = reinterpret_cast<char*>(payload);
      std::memcpy(place, text.data(), text.size());
      place[text.size()] = 0;
      out.Value.lpszA = place;
      payload += PayloadSize(value);
      return;
    }
    case PT_BINARY: {
      const auto& bytes = std::get<Property::Bytes>(value.value);
      // An empty vector may have a null data(), which memcpy must not be given even for zero
      // bytes.
      if (!bytes.empty()) std::memcpy(payload, bytes.data(), bytes.size());
      out.Value.bin = SBinary{static_cast<ULONG>(bytes.size()), payload};
      payload += PayloadSize(value);
      return;
    }
    default:
      out.Value.l = static_cast<LONG>(value.AsNumber());
      return;
  }
}

}  // namespace

void* AllocateMapiBuffer(std::size_t size) {
  // calloc zeroes the block, so the caller's part starts as all zeros.
  void* block = std::calloc(1, sizeof(Header) + size);
  if (block == nullptr) return nullptr;
  auto* header = static_cast<Header*>(block);
  header->mark = kLiveMark;
  header->size = size;
  return header + 1;
}

bool FreeMapiBuffer(void* buffer) {
  // Steps back over the header that AllocateMapiBuffer put in front, so the pointer must be the
  // start of a buffer, not an address inside one. Null was accepted above as nothing to free.
  if (buffer == nullptr) return true;
  Header* header = static_cast<Header*>(buffer) - 1;
  if (header->mark != kLiveMark) return false;
  header->mark = kFreedMark;
  std::free(header);
  return true;
}

LPSPropValue PackValues(const std::vector<Property>& values) {
  // An empty list still gets room for one element, so a null result means that memory ran out and
  // not that there were no values.
  std::size_t size = Aligned(std::max<std::size_t>(values.size(), 1) * sizeof(SPropValue));
  for (const Property& value : values) size += PayloadSize(value);
  void* buffer = AllocateMapiBuffer(size);
  if (buffer == nullptr) return nullptr;
  auto* array = new (buffer) SPropValue[std::max<std::size_t>(values.size(), 1)];
  // Payloads start behind the array at the same rounded offset that opened the size sum; the two
  // expressions have to change together.
  auto* payload = static_cast<std::uint8_t*>(buffer) +
                  Aligned(std::max<std::size_t>(values.size(), 1) * sizeof(SPropValue));
  for (std::size_t i = 0; i < values.size(); ++i) WriteValue(values[i], array[i], payload);
  return array;
}

LPSRowSet PackRows(const std::vector<std::vector<Property>>& rows) {
  std::size_t size = offsetof(SRowSet, aRow) + std::max<std::size_t>(rows.size(), 1) * sizeof(SRow);
  auto* set = static_cast<LPSRowSet>(AllocateMapiBuffer(size));
  if (set == nullptr) return nullptr;
  // The count grows only once a row's values are packed. If the third row fails, it stands at 2,
  // and FreeRows releases exactly those two rows and the set.
  set->cRows = 0;
  for (const auto& row : rows) {
    LPSPropValue values = PackValues(row);
    if (values == nullptr) {
      FreeRows(set);
      return nullptr;
    }
    SRow& out = set->aRow[set->cRows++];
    out.cValues = static_cast<ULONG>(row.size());
    out.lpProps = values;
  }
  return set;
}

LPSPropProblemArray PackProblems(const std::vector<SPropProblem>& problems) {
  // No problems are given as a null pointer, not as an array with zero entries.
  if (problems.empty()) return nullptr;
  std::size_t size = offsetof(SPropProblemArray, aProblem) + problems.size() * sizeof(SPropProblem);
  auto* array = static_cast<LPSPropProblemArray>(AllocateMapiBuffer(size));
  if (array == nullptr) return nullptr;
  array->cProblem = static_cast<ULONG>(problems.size());
  for (std::size_t i = 0; i < problems.size(); ++i) array->aProblem[i] = problems[i];
  return array;
}

void FreeRows(LPSRowSet rows) {
  if (rows == nullptr) return;
  // The row blocks go first, because the pointers to them lie in the set's own memory. Strings and
  // binaries need no free of their own, as they are part of their row's block.
  for (ULONG i = 0; i < rows->cRows; ++i) FreeMapiBuffer(rows->aRow[i].lpProps);
  FreeMapiBuffer(rows);
}

}  // namespace corv::device
