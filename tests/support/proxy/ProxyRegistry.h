// ProxyRegistry: a Registry that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Registry.h"

namespace corv::test {

// Gives tests a place to break one registry call while keys and values stay in the inner registry.
// These functions report failure through their LONG result, with ERROR_SUCCESS as 0, so an
// override can simulate an error just by returning its code. Opened keys belong to the inner
// registry and must be closed there, which the forwarded RegCloseKey does.
class ProxyRegistry : public Registry {
 public:
  // Keeps a reference without owning it; the inner registry must outlive this object.
  explicit ProxyRegistry(Registry& inner) : inner(inner) {}

  LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                     PHKEY result) override {
    return inner.RegOpenKeyExW(key, subKey, options, access, result);
  }
  LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                       REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                       LPDWORD disposition) override {
    return inner.RegCreateKeyExW(key, subKey, reserved, keyClass, options, access, security, result,
                                 disposition);
  }
  // The size is both input and output: capacity going in, byte count coming out. An override that
  // returns success without delegating has to set it itself.
  LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD dataSize) override {
    return inner.RegQueryValueExW(key, valueName, reserved, type, data, dataSize);
  }
  LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD dataSize) override {
    return inner.RegSetValueExW(key, valueName, reserved, type, data, dataSize);
  }
  LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) override {
    return inner.RegDeleteValueW(key, valueName);
  }
  LONG RegCloseKey(HKEY key) override { return inner.RegCloseKey(key); }
  // The name length is in and out as well, so a caller's loop must restore it before asking for
  // the next index.
  LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                     LPWSTR keyClass, LPDWORD keyClassLength, FILETIME* lastWriteTime) override {
    return inner.RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, keyClassLength,
                               lastWriteTime);
  }
  LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) override { return inner.RegDeleteKeyW(key, subKey); }

 protected:
  Registry& inner;
};

}  // namespace corv::test
