/*
 * Writes or reads one value per call, with a key handle that is closed before the result is
 * judged, so neither a thrown error nor an empty answer leaves a key open.
 */
#include "support/RegistryValues.h"

#include <stdexcept>
#include <string>

namespace corv::test {

void PutValue(Registry& registry, HKEY root, const char16_t* path, const char16_t* name, DWORD type,
              const Bytes& data) {
  HKEY key = nullptr;
  LONG result =
      registry.RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) {
    result =
        registry.RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    registry.RegCloseKey(key);
  }
  if (result != ERROR_SUCCESS)
    throw std::runtime_error("PutValue: error " + std::to_string(result));
}

std::optional<StoredValue> GetValue(Registry& registry, HKEY root, const char16_t* path,
                                    const char16_t* name) {
  HKEY key = nullptr;
  if (registry.RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  StoredValue value;
  DWORD size = 0;
  // Asked without a buffer, the registry gives only the type and size; the second query fills a
  // buffer of that size. A REG_DWORD gives 4, so data becomes four bytes, while an empty value
  // leaves it empty.
  LONG result = registry.RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.data.resize(size);
    result = registry.RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
  }
  registry.RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace corv::test
