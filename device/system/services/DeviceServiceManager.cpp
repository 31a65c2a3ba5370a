/*
 * Turns each service manager call into one request to the device host and waits for its answer. A
 * refused request becomes the calling process's last error and the method's own failure value; a
 * granted one yields the handle number that the host chose. No service state is kept here.
 */
#include "device/system/services/DeviceServiceManager.h"

#include "device/system/control/HostProtocol.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
DeviceServiceManager::DeviceServiceManager(HostRequests& host, Kernel& kernel)
    : host(host), kernel(kernel) {}

// Failure is a null handle here, but INVALID_HANDLE_VALUE in GetServiceHandle, so callers must
// test each in its own way.
HANDLE DeviceServiceManager::ActivateService(LPCWSTR serviceName, DWORD clientInfo) {
  if (serviceName == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ControlMessage answer = host.Send(host_protocol::ToJson(
      host_protocol::ActivateServiceRequest{std::u16string(WideView(serviceName)), clientInfo}));
  if (!Succeeded(answer)) {
    kernel.SetLastError(FailureCode(answer));
    return nullptr;
  }
  return ServiceHandleOf(host_protocol::ServiceAnswerFrom(answer).handle);
}

HANDLE DeviceServiceManager::GetServiceHandle(LPCWSTR deviceName, LPWSTR dllName,
                                              LPDWORD dllNameSize) {
  if (deviceName == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ControlMessage answer = host.Send(host_protocol::ToJson(
      host_protocol::ServiceHandleRequest{std::u16string(WideView(deviceName))}));
  if (!Succeeded(answer)) {
    kernel.SetLastError(FailureCode(answer));
    return INVALID_HANDLE_VALUE;
  }
  host_protocol::ServiceAnswer service = host_protocol::ServiceAnswerFrom(answer);
  // The DLL's name is optional and is written only when both buffer and size are given.
  if (dllName != nullptr && dllNameSize != nullptr) {
    const std::u16string& dll = service.dll;
    // Sizes count the terminating zero: a name of 8 characters needs 9, so a size of 8 fails and
    // is set to 9 for the caller's next try. On success the size becomes the length copied plus
    // one.
    if (*dllNameSize <= dll.size()) {
      *dllNameSize = static_cast<DWORD>(dll.size() + 1);
      kernel.SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return INVALID_HANDLE_VALUE;
    }
    *dllNameSize = static_cast<DWORD>(CopyTruncated(dll, dllName, *dllNameSize) + 1);
  }
  return ServiceHandleOf(service.handle);
}

BOOL DeviceServiceManager::DeregisterService(HANDLE service) {
  ControlMessage answer = host.Send(
      host_protocol::ToJson(host_protocol::DeregisterServiceRequest{ServiceIdOf(service)}));
  if (!Succeeded(answer)) {
    kernel.SetLastError(FailureCode(answer));
    return FALSE;
  }
  return TRUE;
}

}  // namespace corv::device
