/*
 * Writes and removes the registry entry from which the device's service manager loads the library.
 * Registration first scans the sibling services for the highest order, then writes its own values
 * with the next one up.
 */
#include "service/ServiceRegistration.h"

#include <string>

#include "platform/Files.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"

namespace corv {
namespace {

constexpr const char16_t* kServiceSubkey = u"CorvSvc";
// The library's stream exports carry this prefix in their names, as in CRV_Init, so the two must
// change together.
constexpr const char16_t* kPrefix = u"CRV";

// The largest "Order" among the registered services, compared unsigned; a service
// without one, or whose key does not open, counts as 0.
DWORD LargestOrder(Registry& registry) {
  SettingsRegistry services(registry);
  if (services.OpenKey(HKEY_LOCAL_MACHINE, kServicesKey, settings::kAccess) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD largest = 0;
  for (DWORD index = 0;; ++index) {
    char16_t name[MAX_PATH] = {};
    // Reset on each turn, because the enumeration overwrites it with the length of the name it
    // found.
    DWORD length = MAX_PATH;
    if (registry.RegEnumKeyExW(services.Key(), index, name, &length, nullptr, nullptr, nullptr,
                               nullptr) != ERROR_SUCCESS) {
      break;
    }
    SettingsRegistry service(registry);
    if (service.OpenKey(services.Key(), name, settings::kAccess) != ERROR_SUCCESS) continue;
    DWORD order = 0;
    service.ReadDword(u"Order", &order);
    if (order > largest) largest = order;
  }
  return largest;
}

}  // namespace

HRESULT RegisterService(Registry& registry, std::u16string_view libraryPath) {
  // An earlier registration of this service is counted too: if it holds the largest order, 5,
  // registering again gives 6. With no services the order is 1.
  DWORD order = LargestOrder(registry) + 1;
  SettingsRegistry key(registry);
  if (key.CreateKey(HKEY_LOCAL_MACHINE, kServiceKey, nullptr, REG_OPTION_NON_VOLATILE,
                    settings::kAccess, nullptr, nullptr) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  // Cut to leave room for the terminator within MAX_PATH; the copy also supplies that terminator,
  // which a view need not have.
  std::u16string path(libraryPath.substr(0, MAX_PATH - 1));
  key.WriteText(u"Dll", path.c_str());
  key.WriteDword(u"Order", order);
  key.WriteDword(u"Keep", 1);
  key.WriteText(u"Prefix", kPrefix);
  key.WriteDword(u"Index", 0);
  return S_OK;
}

// Succeeds even when there is nothing to remove, so it can be repeated.
HRESULT UnregisterService(Registry& registry) {
  SettingsRegistry services(registry);
  if (services.OpenKey(HKEY_LOCAL_MACHINE, kServicesKey, settings::kAccess) == ERROR_SUCCESS) {
    // The device's registry removes a key together with every key below it.
    registry.RegDeleteKeyW(services.Key(), kServiceSubkey);
  }
  return S_OK;
}

}  // namespace corv
