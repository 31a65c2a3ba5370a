// The registry contract: the eight registry calls of the platform, with its value
// types, access masks and predefined root keys. Data is stored byte for byte as the
// caller gives it: REG_SZ with its NUL, REG_MULTI_SZ with its double NUL, REG_DWORD
// as 4 little-endian bytes.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

namespace corv {

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens an existing key below an open or predefined key; ERROR_FILE_NOT_FOUND when
  // it does not exist.
  virtual LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                             PHKEY result) = 0;
  // Opens a key, creating it and any missing key on its path; disposition tells which.
  virtual LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                               DWORD options, REGSAM access, const SECURITY_ATTRIBUTES* security,
                               PHKEY result, LPDWORD disposition) = 0;
  // Reads a value's type and data. With no data buffer only the size is reported; a
  // buffer that is too small gives ERROR_MORE_DATA and the size needed.
  virtual LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD dataSize) = 0;
  // Writes a value with the given type and bytes, replacing any earlier value.
  virtual LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD dataSize) = 0;
  // Deletes one value; ERROR_FILE_NOT_FOUND when it does not exist.
  virtual LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) = 0;
  // Closes a key opened by RegOpenKeyExW or RegCreateKeyExW.
  virtual LONG RegCloseKey(HKEY key) = 0;
  // Names the index-th subkey (in name order); ERROR_NO_MORE_ITEMS past the last.
  // nameLength is the buffer's capacity in characters on entry and the name's length
  // without its NUL on return.
  virtual LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                             LPDWORD reserved, LPWSTR keyClass, LPDWORD keyClassLength,
                             FILETIME* lastWriteTime) = 0;
  // Deletes a key with everything below it, as the phone's registry does.
  virtual LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) = 0;
};

}  // namespace corv

// Predefined root keys, with the platform's (sign-extended) values.
inline HKEY PredefinedKey(std::uint32_t value) {
  return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}
#define HKEY_CLASSES_ROOT (::PredefinedKey(0x80000000u))
#define HKEY_CURRENT_USER (::PredefinedKey(0x80000001u))
#define HKEY_LOCAL_MACHINE (::PredefinedKey(0x80000002u))

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
