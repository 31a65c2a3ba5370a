#include "device/system/services/DeviceServiceManager.h"

#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
DeviceServiceManager::DeviceServiceManager(HostRequests& host, Kernel& kernel)
    : host(host), kernel(kernel) {}

HANDLE DeviceServiceManager::ActivateService(LPCWSTR serviceName, DWORD clientInfo) {
  if (serviceName == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ControlMessage answer = host.Send({{"op", "activate-service"},
                                     {"service", ToUtf8(WideView(serviceName))},
                                     {"clientInfo", clientInfo}});
  if (!answer.value("ok", false)) {
    kernel.SetLastError(FailureCode(answer));
    return nullptr;
  }
  return ServiceHandleOf(answer.value("handle", std::uint64_t{0}));
}

HANDLE DeviceServiceManager::GetServiceHandle(LPCWSTR deviceName, LPWSTR dllName,
                                              LPDWORD dllNameSize) {
  if (deviceName == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ControlMessage answer =
      host.Send({{"op", "service-handle"}, {"device", ToUtf8(WideView(deviceName))}});
  if (!answer.value("ok", false)) {
    kernel.SetLastError(FailureCode(answer));
    return INVALID_HANDLE_VALUE;
  }
  if (dllName != nullptr && dllNameSize != nullptr) {
    std::u16string dll = ToUtf16(answer.value("dll", std::string()));
    if (*dllNameSize <= dll.size()) {
      *dllNameSize = static_cast<DWORD>(dll.size() + 1);
      kernel.SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return INVALID_HANDLE_VALUE;
    }
    *dllNameSize = static_cast<DWORD>(CopyTruncated(dll, dllName, *dllNameSize) + 1);
  }
  return ServiceHandleOf(answer.value("handle", std::uint64_t{0}));
}

BOOL DeviceServiceManager::DeregisterService(HANDLE service) {
  ControlMessage answer =
      host.Send({{"op", "deregister-service"}, {"handle", ServiceIdOf(service)}});
  if (!answer.value("ok", false)) {
    kernel.SetLastError(FailureCode(answer));
    return FALSE;
  }
  return TRUE;
}

}  // namespace corv::device
