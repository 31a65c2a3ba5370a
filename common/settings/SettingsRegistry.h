// SettingsRegistry: the key holder through which every deliverable reads and writes
// the registry. It holds one open key or none and closes it when destroyed; each user
// creates one on its stack for one operation. Results are 0, the registry's own error
// code, 13 (ERROR_INVALID_DATA) for a value of the wrong type or form, or 122
// (ERROR_INSUFFICIENT_BUFFER).
#pragma once

#include "base/RegistryKey.h"
#include "platform/Registry.h"

namespace corv {

class SettingsRegistry {
 public:
  explicit SettingsRegistry(Registry& registry);
  ~SettingsRegistry();
  SettingsRegistry(const SettingsRegistry&) = delete;
  SettingsRegistry& operator=(const SettingsRegistry&) = delete;

  // Opens an existing key; on success a key held before is closed first, on failure
  // the held key stays.
  LONG OpenKey(HKEY parent, LPCWSTR path, REGSAM access);
  // Opens the settings key HKEY_CURRENT_USER "Software\Tessaline Corvane".
  LONG OpenSettingsKey();
  // Opens or creates a key, with the same replacement rule as OpenKey; the
  // disposition is passed on even when the call fails.
  LONG CreateKey(HKEY parent, LPCWSTR path, LPWSTR keyClass, DWORD options, REGSAM access,
                 const SECURITY_ATTRIBUTES* security, DWORD* disposition);

  // A REG_DWORD value, read as at most 4 bytes; value is written only on success.
  LONG ReadDword(LPCWSTR name, DWORD* value);
  // A REG_SZ or REG_EXPAND_SZ value into buffer. count holds the capacity in
  // characters on entry, 0 on failure and the characters read, NUL included, on
  // success.
  LONG ReadText(LPCWSTR name, char16_t* buffer, DWORD* count);
  // A REG_MULTI_SZ value into buffer. Without a buffer only count, the data's length
  // in characters, is reported, so that the caller can size the buffer.
  LONG ReadTextList(LPCWSTR name, char16_t* buffer, DWORD* count);

  LONG WriteDword(LPCWSTR name, DWORD value);
  // Writes the text with its NUL. A null text is a programming error and throws
  // std::invalid_argument.
  LONG WriteText(LPCWSTR name, LPCWSTR text, DWORD type = REG_SZ);
  // Writes a run of NUL-terminated strings ended by an empty string as REG_MULTI_SZ.
  // A null list throws std::invalid_argument.
  LONG WriteTextList(LPCWSTR name, LPCWSTR list);
  LONG RemoveValue(LPCWSTR name);
  // Closes the held key, if any.
  void CloseKey();

  bool IsOpen() const { return key.IsValid(); }
  HKEY Key() const { return key.Get(); }

 private:
  Registry& registry;
  RegistryKey key;
};

}  // namespace corv
