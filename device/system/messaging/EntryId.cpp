/*
 * Makes, compares and prints the byte strings that identify stored objects.
 */
#include "device/system/messaging/EntryId.h"

#include <algorithm>
#include <random>

namespace corv::device {
namespace {

constexpr std::size_t kFlagBytes = 4;
constexpr std::size_t kRandomBytes = 16;

}  // namespace

EntryId NewEntryId(ULONG objectType) {
  // Each thread seeds its own generator, so no lock is needed.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  EntryId id(kFlagBytes, 0);
  id.push_back('C');
  id.push_back('V');
  id.push_back(static_cast<std::uint8_t>(objectType));
  // Two rounds of eight bytes, low byte first, bring the identifier to 4 + 3 + 16 = 23 bytes.
  for (std::size_t i = 0; i < kRandomBytes; i += 8) {
    std::uint64_t bits = generator();
    for (int k = 0; k < 8; ++k) id.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  }
  return id;
}

bool SameEntryId(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // The minimum size keeps the offsets below within both spans; two empty identifiers therefore do
  // not match.
  if (a.size() != b.size() || a.size() < kFlagBytes) return false;
  return std::equal(a.begin() + kFlagBytes, a.end(), b.begin() + kFlagBytes);
}

std::string HexText(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // High half first: 0x3C gives "3c".
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

}  // namespace corv::device
