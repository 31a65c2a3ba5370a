// A property-database record as the device stores it, of any bytes (a damaged
// volume). Bytes that decode are a record in its one form: encoded again they are
// the same bytes. A decoded record fills a read buffer of exactly the size it asks
// for, with every text NUL-ended and every text and block inside the buffer and
// equal to what was stored; a property it lacks is marked as not found.
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "device/system/database/RecordProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv;
  using namespace corv::device;
  auto decoded = DecodeProperties(std::span<const std::uint8_t>(data, size));
  if (!decoded) return 0;
  std::vector<std::uint8_t> encoded = EncodeProperties(*decoded);
  FUZZ_CHECK(encoded.size() == size && (size == 0 || std::memcmp(encoded.data(), data, size) == 0));

  // Every property, and one the record lacks.
  std::vector<WantedProperty> wanted;
  for (const StoredProperty& property : *decoded) wanted.push_back({property.id, &property});
  wanted.push_back({0xFFFF001F, nullptr});
  std::size_t bufferSize = ReadBufferSize(wanted);
  auto buffer = std::make_unique<BYTE[]>(bufferSize);
  FillReadBuffer(wanted, buffer.get());
  const BYTE* end = buffer.get() + bufferSize;
  const auto* values = reinterpret_cast<const CEPROPVAL*>(buffer.get());
  for (std::size_t i = 0; i < decoded->size(); ++i) {
    const StoredProperty& stored = (*decoded)[i];
    const CEPROPVAL& value = values[i];
    FUZZ_CHECK(value.propid == stored.id);
    FUZZ_CHECK(value.wFlags != CEDB_PROPNOTFOUND);
    if (auto* text = std::get_if<std::u16string>(&stored.value)) {
      const auto* first = reinterpret_cast<const BYTE*>(value.val.lpwstr);
      FUZZ_CHECK(first >= buffer.get() && first + (text->size() + 1) * 2 <= end);
      // The caller's text ends at its first NUL; the buffer holds it all.
      FUZZ_CHECK(std::memcmp(value.val.lpwstr, text->data(), text->size() * 2) == 0);
      FUZZ_CHECK(value.val.lpwstr[text->size()] == 0);
    } else if (auto* blob = std::get_if<std::vector<std::uint8_t>>(&stored.value)) {
      FUZZ_CHECK(value.val.blob.dwCount == blob->size());
      FUZZ_CHECK(value.val.blob.lpb >= buffer.get() && value.val.blob.lpb + blob->size() <= end);
      FUZZ_CHECK(blob->empty() || std::memcmp(value.val.blob.lpb, blob->data(), blob->size()) == 0);
    }
    (void)SortKeyOf(&stored, 0);
    (void)SortKeyOf(&stored, CEDB_SORT_CASEINSENSITIVE);
  }
  FUZZ_CHECK(values[decoded->size()].wFlags == CEDB_PROPNOTFOUND);
  return 0;
}
