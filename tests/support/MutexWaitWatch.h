// MutexWaitWatch: a kernel that tells when a wait for one named mutex begins, so that
// a test knows another thread is held up on that mutex instead of sleeping and hoping.
// The waits themselves are the inner kernel's; any thread may call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "support/proxy/ProxyKernel.h"

namespace corv::test {

class MutexWaitWatch final : public ProxyKernel {
 public:
  MutexWaitWatch(Kernel& inner, std::u16string mutexName)
      : ProxyKernel(inner), mutexName(std::move(mutexName)) {}

  HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* security, BOOL initialOwner,
                      LPCWSTR name) override {
    HANDLE mutex = inner.CreateMutexW(security, initialOwner, name);
    if (mutex != nullptr && name != nullptr && mutexName == name) {
      std::lock_guard lock(guard);
      handles.insert(mutex);
    }
    return mutex;
  }
  DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) override {
    {
      std::lock_guard lock(guard);
      if (handles.contains(object)) {
        ++waitsBegun;
        changed.notify_all();
      }
    }
    return inner.WaitForSingleObject(object, milliseconds);
  }
  BOOL CloseHandle(HANDLE object) override {
    {
      std::lock_guard lock(guard);
      handles.erase(object);
    }
    return inner.CloseHandle(object);
  }

  // Waits until count waits for the mutex have begun; false after the limit.
  bool WaitsBegun(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(guard);
    return changed.wait_for(lock, limit, [&] { return waitsBegun >= count; });
  }

 private:
  std::u16string mutexName;
  std::mutex guard;
  std::condition_variable changed;
  std::set<HANDLE> handles;
  int waitsBegun = 0;
};

}  // namespace corv::test
