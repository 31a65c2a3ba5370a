// Texts a fuzz target takes from its input: UTF-16 code units of any value, two
// bytes each, so that unpaired surrogates and NULs come as often as letters.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace corv::fuzz {

inline std::u16string ConsumeUtf16(FuzzedDataProvider& input, std::size_t maxUnits) {
  std::string bytes = input.ConsumeRandomLengthString(maxUnits * 2);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

}  // namespace corv::fuzz
