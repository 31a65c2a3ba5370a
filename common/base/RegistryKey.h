// The owner of an open registry key: closed with RegCloseKey through the registry
// that opened it.
#pragma once

#include "base/UniqueResource.h"
#include "platform/Registry.h"

namespace corv {

struct RegistryKeyTraits {
  using Handle = HKEY;
  Registry* registry = nullptr;
  static HKEY Invalid() { return nullptr; }
  static bool IsValid(HKEY key) { return key != nullptr; }
  void Close(HKEY key) const { registry->RegCloseKey(key); }
};
using RegistryKey = UniqueResource<RegistryKeyTraits>;

inline RegistryKey OwnKey(Registry& registry, HKEY key = nullptr) {
  return RegistryKey(key, RegistryKeyTraits{&registry});
}

}  // namespace corv
