// ProxyKernel: a Kernel that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Kernel.h"

namespace corv::test {

// Puts a layer that tests can partly replace between code that takes a Kernel and the object that
// does the work. Arguments pass through untouched and results come back as they are, so output
// parameters are filled directly in the caller's memory. The proxy keeps no state beyond one
// reference: handles and the last error live in the inner kernel. A handle made through the proxy
// can therefore be used on the inner object, and the other way round.
class ProxyKernel : public Kernel {
 public:
  // Only binds the reference and takes no ownership, so the inner kernel must outlive the proxy.
  explicit ProxyKernel(Kernel& inner) : inner(inner) {}

  HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* security, BOOL initialOwner,
                      LPCWSTR name) override {
    return inner.CreateMutexW(security, initialOwner, name);
  }
  BOOL ReleaseMutex(HANDLE mutex) override { return inner.ReleaseMutex(mutex); }
  HANDLE CreateEventW(const SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                      LPCWSTR name) override {
    return inner.CreateEventW(security, manualReset, initialState, name);
  }
  HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name) override {
    return inner.OpenEventW(access, inherit, name);
  }
  BOOL SetEvent(HANDLE event) override { return inner.SetEvent(event); }
  BOOL ResetEvent(HANDLE event) override { return inner.ResetEvent(event); }
  DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) override {
    return inner.WaitForSingleObject(object, milliseconds);
  }
  BOOL CloseHandle(HANDLE object) override { return inner.CloseHandle(object); }
  // The code read here is the inner kernel's. An override that fails a call by itself leaves the
  // previous code in place unless it also calls SetLastError.
  DWORD GetLastError() override { return inner.GetLastError(); }
  void SetLastError(DWORD error) override { inner.SetLastError(error); }
  // The start routine is handed on unwrapped. Code on the new thread reaches an override only if
  // its parameter leads it to the proxy.
  HANDLE CreateThread(const SECURITY_ATTRIBUTES* security, DWORD stackSize,
                      LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                      LPDWORD threadId) override {
    return inner.CreateThread(security, stackSize, start, parameter, flags, threadId);
  }
  DWORD GetCurrentThreadId() override { return inner.GetCurrentThreadId(); }
  BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) override {
    return inner.GetExitCodeThread(thread, exitCode);
  }
  void Sleep(DWORD milliseconds) override { inner.Sleep(milliseconds); }
  BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                      const SECURITY_ATTRIBUTES* processSecurity,
                      const SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles,
                      DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                      void* startupInfo, PROCESS_INFORMATION* processInformation) override {
    return inner.CreateProcessW(applicationName, commandLine, processSecurity, threadSecurity,
                                inheritHandles, creationFlags, environment, currentDirectory,
                                startupInfo, processInformation);
  }
  BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) override {
    return inner.GetExitCodeProcess(process, exitCode);
  }
  DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) override {
    return inner.GetModuleFileNameW(module, fileName, size);
  }
  void OutputDebugStringW(LPCWSTR text) override { inner.OutputDebugStringW(text); }

 protected:
  // Protected so that an override can fail one particular call, say the second, and delegate the
  // others.
  Kernel& inner;
};

}  // namespace corv::test
