/*
 * Reads the account queue from the settings key in two passes, first for the length and then for
 * the text, and turns any failure into an empty list.
 */
#include "device/host/CorvaneSettings.h"

#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/TextList.h"
#include "text/Utf.h"

namespace corv::host {

std::vector<std::string> ReadAccountQueue(device::Device& device) {
  SettingsRegistry key(device.Registry());
  DWORD length = 0;
  if (key.OpenSettingsKey() != ERROR_SUCCESS ||
      key.ReadTextList(settings::kAccountQueue, nullptr, &length) != ERROR_SUCCESS || length < 2) {
    return {};
  }
  // The length from the first call sizes the buffer in UTF-16 units.
  std::u16string data(length, u'\0');
  if (key.ReadTextList(settings::kAccountQueue, data.data(), &length) != ERROR_SUCCESS) return {};
  std::vector<std::string> names;
  for (const std::u16string& name : SplitTextList(data)) names.push_back(ToUtf8(name));
  return names;
}

}  // namespace corv::host
