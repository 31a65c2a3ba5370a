// DeviceServiceManager: the service manager calls of any process of the device. The
// service manager itself runs in the device host; these calls reach it as requests.
#pragma once

#include "device/system/Export.h"
#include "device/system/control/HostRequests.h"
#include "platform/Kernel.h"
#include "platform/Services.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceServiceManager final : public ServiceManager {
 public:
  DeviceServiceManager(HostRequests& host, Kernel& kernel);

  HANDLE ActivateService(LPCWSTR serviceName, DWORD clientInfo) override;
  HANDLE GetServiceHandle(LPCWSTR deviceName, LPWSTR dllName, LPDWORD dllNameSize) override;
  BOOL DeregisterService(HANDLE service) override;

 private:
  HostRequests& host;
  Kernel& kernel;
};

// Service handles are numbers the host gives out; they carry no process-local state.
inline HANDLE ServiceHandleOf(std::uint64_t id) { return reinterpret_cast<HANDLE>(id); }
inline std::uint64_t ServiceIdOf(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace corv::device
