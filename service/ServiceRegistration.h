// The service's registration with the device's service manager: the key
// HKEY_LOCAL_MACHINE "Services\CorvSvc" with the library's path, its load order after
// every service registered before it, and the device prefix "CRV" with index 0.
#pragma once

#include <string_view>

#include "platform/Registry.h"

namespace corv {

inline constexpr const char16_t* kServicesKey = u"Services";
inline constexpr const char16_t* kServiceKey = u"Services\\CorvSvc";

// Writes the registration; E_FAIL when the service's key cannot be created, else
// S_OK, whether or not each value could be written.
HRESULT RegisterService(Registry& registry, std::u16string_view libraryPath);
// Removes the service's key with everything below it; S_OK whatever happened.
HRESULT UnregisterService(Registry& registry);

}  // namespace corv
