/*
 * Turns an object name into a file name stem by escaping, then shortens long results with a hash.
 */
#include "device/system/kernel/ObjectName.h"

#include <cstdint>
#include <cstdio>

namespace corv::device {
namespace {

// File names may hold 255 bytes; the run/ files add a suffix to the stem.
constexpr std::size_t kMaxStem = 200;
// The 17 are "~" and 16 hex digits: 183 + 17 = 200.
constexpr std::size_t kCutStem = kMaxStem - 17;

// "%" and "~" are not kept, so a name cannot imitate an escape or the hash mark.
bool KeepsAsIs(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_' || c == u'.' || c == u'{' || c == u'}';
}

std::uint64_t Fnv1a(std::u16string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char16_t c : name) {
    for (int shift : {0, 8}) {
      hash ^= (static_cast<std::uint64_t>(c) >> shift) & 0xFF;
      hash *= 0x100000001b3ULL;
    }
  }
  return hash;
}

}  // namespace

std::string ObjectFileStem(std::string_view kind, std::u16string_view name) {
  std::string stem(kind);
  stem += '-';
  for (char16_t c : name) {
    if (KeepsAsIs(c)) {
      stem += static_cast<char>(c);
    } else {
      char escaped[8];
      // For example "/" becomes "%002F".
      std::snprintf(escaped, sizeof escaped, "%%%04X", static_cast<unsigned>(c));
      stem += escaped;
    }
  }
  if (stem.size() > kMaxStem) {
    char hash[24];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    // The cut may split an escape; the hash still covers the whole name.
    stem.resize(kCutStem);
    stem += hash;
  }
  return stem;
}

}  // namespace corv::device
