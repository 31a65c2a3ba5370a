#include "settings/AccountQueue.h"

#include <new>

#include "settings/SettingsKey.h"
#include "text/TextList.h"

namespace corv {

std::optional<std::vector<std::u16string>> ReadAccountQueue(SettingsRegistry& settingsKey) {
  // A list that grows between the size and the read is read again at its new size, so
  // that a name queued meanwhile does not make the others look absent.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    DWORD length = 0;
    if (settingsKey.ReadTextList(settings::kAccountQueue, nullptr, &length) != ERROR_SUCCESS ||
        length == 0) {
      return std::vector<std::u16string>();
    }
    std::vector<char16_t> buffer;
    try {
      buffer.assign(length, 0);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
    DWORD count = length;
    // A failed read leaves the buffer zeroed, which holds no names.
    LONG read = settingsKey.ReadTextList(settings::kAccountQueue, buffer.data(), &count);
    if (read == ERROR_MORE_DATA) continue;
    return SplitTextList(std::u16string_view(buffer.data(), buffer.size()));
  }
  return std::vector<std::u16string>();
}

}  // namespace corv
