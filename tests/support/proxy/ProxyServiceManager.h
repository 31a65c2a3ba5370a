// ProxyServiceManager: a ServiceManager that forwards every call to an inner one. A test that fails
// one call derives from it and overrides that call alone.
#pragma once

#include "platform/Services.h"

namespace corv::test {

class ProxyServiceManager : public ServiceManager {
 public:
  explicit ProxyServiceManager(ServiceManager& inner) : inner(inner) {}

  HANDLE ActivateService(LPCWSTR serviceName, DWORD clientInfo) override {
    return inner.ActivateService(serviceName, clientInfo);
  }
  HANDLE GetServiceHandle(LPCWSTR deviceName, LPWSTR dllName, LPDWORD dllNameSize) override {
    return inner.GetServiceHandle(deviceName, dllName, dllNameSize);
  }
  BOOL DeregisterService(HANDLE service) override { return inner.DeregisterService(service); }

 protected:
  ServiceManager& inner;
};

}  // namespace corv::test
