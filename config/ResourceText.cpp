/*
 * Loads one string-table entry, calling LoadStringW again with a larger buffer whenever the result
 * may have been cut short.
 */
#include "config/ResourceText.h"

#include <new>
#include <vector>

namespace corv::config {
namespace {

constexpr int kFirstBuffer = 256;
// No string of the program is anywhere near this long.
constexpr int kLongestBuffer = 1 << 20;

}  // namespace

std::optional<std::u16string> LoadResourceString(Resources& resources, HINSTANCE module, UINT id) {
  try {
    std::vector<char16_t> buffer(kFirstBuffer, 0);
    while (true) {
      int size = static_cast<int>(buffer.size());
      int length = resources.LoadStringW(module, id, buffer.data(), size);
      // LoadStringW truncates without an error, so a length of size - 1 may be a cut string: 255
      // characters in the first buffer lead to a second call with 512.
      if (length < size - 1) return std::u16string(buffer.data(), static_cast<std::size_t>(length));
      if (size >= kLongestBuffer) return std::nullopt;
      buffer.assign(buffer.size() * 2, 0);
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace corv::config
