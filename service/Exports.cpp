// CorvSvc: the background service as the device's service manager loads it, with the
// stream-interface exports under the prefix "CRV" and its own registration. The
// exports bind the process's device and this library's own device path; the worker
// record lives as long as the library is loaded, and unloading it stops a worker
// that still runs.
#include <string>

#include "base/ThisModule.h"
#include "device/system/Binding.h"
#include "platform/Kernel.h"
#include "service/ServiceRegistration.h"
#include "service/ServiceWorker.h"

#define CORVSVC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

corv::ServiceWorker& Worker() {
  static corv::ServiceWorker worker;
  return worker;
}

std::u16string LibraryPath(const corv::Platform& platform) {
  return corv::ModulePath(*platform.kernel, corv::ThisModule());
}

// What the service answers to every use as a stream device: nothing.
DWORD NoStreamAccess() { return 0; }

}  // namespace

CORVSVC_EXPORT DWORD CRV_Init(DWORD) {
  const corv::Platform& platform = corv::binding::ThisPlatform();
  Worker().Start(platform, LibraryPath(platform));
  return 1;
}

CORVSVC_EXPORT BOOL CRV_Deinit(DWORD) {
  Worker().Stop();
  return 0;
}

CORVSVC_EXPORT BOOL CRV_IOControl(DWORD, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD*) { return 1; }

CORVSVC_EXPORT DWORD CRV_Open(DWORD, DWORD, DWORD) { return NoStreamAccess(); }

CORVSVC_EXPORT BOOL CRV_Close(DWORD) { return static_cast<BOOL>(NoStreamAccess()); }

CORVSVC_EXPORT DWORD CRV_Read(DWORD, LPVOID, DWORD) { return NoStreamAccess(); }

CORVSVC_EXPORT DWORD CRV_Write(DWORD, const void*, DWORD) { return NoStreamAccess(); }

CORVSVC_EXPORT DWORD CRV_Seek(DWORD, LONG, WORD) { return NoStreamAccess(); }

CORVSVC_EXPORT HRESULT DllRegisterServer() {
  const corv::Platform& platform = corv::binding::ThisPlatform();
  return corv::RegisterService(*platform.registry, LibraryPath(platform));
}

CORVSVC_EXPORT HRESULT DllUnregisterServer() {
  return corv::UnregisterService(*corv::binding::ThisPlatform().registry);
}
