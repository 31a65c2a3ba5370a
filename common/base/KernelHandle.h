// Owners for the platform's kernel handles: a handle closed with Kernel::CloseHandle,
// and a named mutex that is released before its handle is closed.
#pragma once

#include "base/UniqueResource.h"
#include "platform/Kernel.h"

namespace corv {

struct KernelHandleTraits {
  using Handle = HANDLE;
  Kernel* kernel = nullptr;
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  void Close(HANDLE handle) const { kernel->CloseHandle(handle); }
};
using KernelHandle = UniqueResource<KernelHandleTraits>;

inline KernelHandle OwnHandle(Kernel& kernel, HANDLE handle) {
  return KernelHandle(handle, KernelHandleTraits{&kernel});
}

// A named mutex opened (or created, not initially owned) for one use. Wait takes it;
// the owner releases it as soon as its work is done, and at the latest when the
// object is destroyed, before the handle is closed.
class NamedMutex {
 public:
  NamedMutex(Kernel& kernel, const char16_t* name)
      : kernel(kernel), handle(OwnHandle(kernel, kernel.CreateMutexW(nullptr, FALSE, name))) {
    alreadyExisted = handle && kernel.GetLastError() == ERROR_ALREADY_EXISTS;
  }
  ~NamedMutex() { Release(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Another process (or this one) held a handle to the name already.
  bool AlreadyExisted() const { return alreadyExisted; }

  // Waits up to milliseconds; anything but WAIT_TIMEOUT counts as taken, an
  // abandoned mutex included. Gives the wait's result.
  DWORD Wait(DWORD milliseconds) {
    if (!handle) return WAIT_FAILED;
    DWORD result = kernel.WaitForSingleObject(handle.Get(), milliseconds);
    owned = result != WAIT_TIMEOUT;
    return result;
  }
  void Release() {
    if (owned) kernel.ReleaseMutex(handle.Get());
    owned = false;
  }

 private:
  Kernel& kernel;
  KernelHandle handle;
  bool alreadyExisted = false;
  bool owned = false;
};

}  // namespace corv
