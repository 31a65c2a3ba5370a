// The service manager contract and the scheduled program start. The service manager
// of the running device loads the services registered under HKEY_LOCAL_MACHINE
// "Services" and names each by its prefix and index ("CRV0:").
#pragma once

#include "platform/Types.h"

namespace corv {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Loads and starts the service registered as Services\serviceName. Gives its
  // handle, or null when it cannot be started (GetLastError tells why).
  virtual HANDLE ActivateService(LPCWSTR serviceName, DWORD clientInfo) = 0;
  // The handle of the running service named deviceName ("CRV0:"). Gives
  // INVALID_HANDLE_VALUE when no such service runs. The library name is copied to
  // dllName when a buffer is given.
  virtual HANDLE GetServiceHandle(LPCWSTR deviceName, LPWSTR dllName, LPDWORD dllNameSize) = 0;
  // Stops and unloads a running service; returns once it is gone.
  virtual BOOL DeregisterService(HANDLE service) = 0;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Starts the program at the device path once at the given local time, with the
  // command line "AppRunAtTime". One start is pending per program; a new time
  // replaces the old, and no time removes it.
  virtual BOOL CeRunAppAtTime(LPCWSTR applicationName, const SYSTEMTIME* localTime) = 0;
};

}  // namespace corv
