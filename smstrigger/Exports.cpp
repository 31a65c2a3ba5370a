// CorvSMS: the SMS rule client as an in-process component server. Its exports bind
// the process's device and this library's own device path.
#include <string>

#include "base/ThisModule.h"
#include "device/system/Binding.h"
#include "platform/Kernel.h"
#include "smstrigger/LibraryCount.h"
#include "smstrigger/RuleClientRegistration.h"
#include "smstrigger/SmsRuleClientFactory.h"

#define CORVSMS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::u16string LibraryPath(const corv::Platform& platform) {
  return corv::ModulePath(*platform.kernel, corv::ThisModule());
}

}  // namespace

CORVSMS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  const corv::Platform& platform = corv::binding::ThisPlatform();
  return corv::GetRuleClientClassObject(platform, LibraryPath(platform), clsid, iid, object);
}

CORVSMS_EXPORT HRESULT DllCanUnloadNow() {
  return corv::LibraryCount::Current() == 0 ? S_OK : S_FALSE;
}

CORVSMS_EXPORT HRESULT DllRegisterServer() {
  const corv::Platform& platform = corv::binding::ThisPlatform();
  return corv::RegisterRuleClient(*platform.registry, LibraryPath(platform));
}

CORVSMS_EXPORT HRESULT DllUnregisterServer() {
  return corv::UnregisterRuleClient(*corv::binding::ThisPlatform().registry);
}
