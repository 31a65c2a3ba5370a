/*
 * Reads and writes typed registry values through one held key, converting between character counts
 * and the byte sizes the registry uses. One of the opening methods has to succeed before the value
 * methods have a key to work on. Reads check type, size and closing NULs before they report
 * success, so a caller can use the result as it stands; writes of text include the closing NULs in
 * the size.
 */
#include "settings/SettingsRegistry.h"

#include <stdexcept>

#include "settings/SettingsKey.h"
#include "text/WideText.h"

namespace corv {

// registry is kept as a reference and used by later calls, so it must outlive this object.
SettingsRegistry::SettingsRegistry(Registry& registry)
    : registry(registry), key(OwnKey(registry)) {}

SettingsRegistry::~SettingsRegistry() = default;

LONG SettingsRegistry::OpenKey(HKEY parent, LPCWSTR path, REGSAM access) {
  HKEY opened = nullptr;
  LONG result = registry.RegOpenKeyExW(parent, path, 0, access, &opened);
  if (result != ERROR_SUCCESS) return result;
  // The held key is replaced only after the new one is open, so parent may be the held key itself.
  key.Reset(opened);
  return ERROR_SUCCESS;
}

LONG SettingsRegistry::OpenSettingsKey() {
  return OpenKey(HKEY_CURRENT_USER, settings::kKeyPath, settings::kAccess);
}

LONG SettingsRegistry::CreateKey(HKEY parent, LPCWSTR path, LPWSTR keyClass, DWORD options,
                                 REGSAM access, const SECURITY_ATTRIBUTES* security,
                                 DWORD* disposition) {
  HKEY created = nullptr;
  LONG result = registry.RegCreateKeyExW(parent, path, 0, keyClass, options, access, security,
                                         &created, disposition);
  if (result != ERROR_SUCCESS) return result;
  key.Reset(created);
  return ERROR_SUCCESS;
}

LONG SettingsRegistry::ReadDword(LPCWSTR name, DWORD* value) {
  DWORD type = REG_NONE;
  DWORD data = 0;
  DWORD size = sizeof(data);
  LONG result = registry.RegQueryValueExW(key.Get(), name, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&data), &size);
  // ERROR_MORE_DATA goes on to the next check, so a value too long for data, such as 8 bytes of
  // binary, is reported as ERROR_INVALID_DATA and not with the registry's own code.
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
  // A value of another type, or a DWORD that is not exactly 4 bytes, is not a number.
  if (type != REG_DWORD || result == ERROR_MORE_DATA || size != sizeof(data)) {
    return ERROR_INVALID_DATA;
  }
  *value = data;
  return ERROR_SUCCESS;
}

LONG SettingsRegistry::ReadText(LPCWSTR name, char16_t* buffer, DWORD* count) {
  if (buffer == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD capacity = *count;
  *count = 0;
  DWORD type = REG_NONE;
  DWORD size = capacity * DWORD{sizeof(char16_t)};
  LONG result = registry.RegQueryValueExW(key.Get(), name, nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer), &size);
  DWORD characters = size / sizeof(char16_t);
  // The type is checked even when the buffer was too small: a wrong type gives ERROR_INVALID_DATA,
  // while a text that is merely too long keeps ERROR_MORE_DATA.
  if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      result = ERROR_INVALID_DATA;
    } else if (result == ERROR_SUCCESS &&
               (size % sizeof(char16_t) != 0 || (characters > 0 && buffer[characters - 1] != 0))) {
      result = ERROR_INVALID_DATA;
    }
  }
  // A failed read leaves an empty text, never bytes without their NUL.
  if (result != ERROR_SUCCESS || characters == 0) {
    if (capacity > 0) buffer[0] = 0;
    // A value without data also leaves here, with ERROR_SUCCESS, a count of 0 and an empty text.
    return result;
  }
  *count = characters;
  return ERROR_SUCCESS;
}

// Unlike ReadText, a failure here leaves count as the caller set it.
LONG SettingsRegistry::ReadTextList(LPCWSTR name, char16_t* buffer, DWORD* count) {
  if (count == nullptr) return ERROR_INVALID_PARAMETER;
  if (buffer != nullptr && *count < 2) {
    // Too small for any list; left empty, as on every other failure.
    if (*count == 1) buffer[0] = 0;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  DWORD capacity = buffer != nullptr ? *count : 0;
  DWORD type = REG_NONE;
  DWORD size = capacity * DWORD{sizeof(char16_t)};
  LONG result = registry.RegQueryValueExW(key.Get(), name, nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer), &size);
  if ((result == ERROR_SUCCESS || result == ERROR_MORE_DATA) && type != REG_MULTI_SZ) {
    result = ERROR_INVALID_DATA;
  }
  if (buffer == nullptr) {
    // Rounded up, so that a buffer of this many characters holds every byte.
    if (result == ERROR_SUCCESS) *count = (size + 1) / DWORD{sizeof(char16_t)};
    return result;
  }
  DWORD characters = size / sizeof(char16_t);
  // A list of "a" and "b" is 5 characters, with its last two NULs at indexes 3 and 4. A single NUL
  // passes as an empty list. The tests of size and characters come before the indexing, so that no
  // index falls before the buffer.
  if (result == ERROR_SUCCESS &&
      (size < 2 || size % sizeof(char16_t) != 0 || buffer[characters - 1] != 0 ||
       (characters > 1 && buffer[characters - 2] != 0))) {
    result = ERROR_INVALID_DATA;
  }
  if (result != ERROR_SUCCESS) {
    // A failed read leaves an empty list, never names without their NULs.
    for (DWORD i = 0; i < capacity; ++i) buffer[i] = 0;
    return result;
  }
  *count = characters;
  return ERROR_SUCCESS;
}

LONG SettingsRegistry::WriteDword(LPCWSTR name, DWORD value) {
  return registry.RegSetValueExW(key.Get(), name, 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG SettingsRegistry::WriteText(LPCWSTR name, LPCWSTR text, DWORD type) {
  if (text == nullptr) throw std::invalid_argument("SettingsRegistry::WriteText without a text");
  auto characters = static_cast<DWORD>(WideLength(text));
  // The text "*None*" has 6 characters, so 7 are written, which is 14 bytes.
  return registry.RegSetValueExW(key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(text),
                                 (characters + 1) * DWORD{sizeof(char16_t)});
}

LONG SettingsRegistry::WriteTextList(LPCWSTR name, LPCWSTR list) {
  if (list == nullptr)
    throw std::invalid_argument("SettingsRegistry::WriteTextList without a list");
  // Every string with its NUL, up to the empty string that ends the list, then its NUL.
  DWORD characters = 0;
  // For "a" and "b" the count goes to 2, then 4, and the closing NUL makes it 5, so 10 bytes are
  // written; an empty list is 1 character. Only an empty string stops the scan, so the list must
  // end with one.
  while (list[characters] != 0) {
    while (list[characters] != 0) ++characters;
    ++characters;
  }
  ++characters;
  return registry.RegSetValueExW(key.Get(), name, 0, REG_MULTI_SZ,
                                 reinterpret_cast<const BYTE*>(list),
                                 characters * DWORD{sizeof(char16_t)});
}

LONG SettingsRegistry::RemoveValue(LPCWSTR name) {
  return registry.RegDeleteValueW(key.Get(), name);
}

void SettingsRegistry::CloseKey() { key.Reset(); }

}  // namespace corv
