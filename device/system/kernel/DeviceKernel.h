// DeviceKernel: the kernel of the emulated device for one process: its handle
// table, mutexes and events (named ones shared with every process of the device
// through files in the device's run/ folder), threads with message queues from their
// first instruction, device programs started as host processes, module paths, the
// last error (one per thread) and the debug output (to the journal). Thread-safe.
// Named objects live in a separate namespace per kind: a mutex and an event may
// carry the same name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/kernel/HandleTable.h"
#include "device/system/process/ProcessLauncher.h"
#include "platform/Kernel.h"

namespace corv::device {

class DeviceMessageQueue;
class EventObject;
class Journal;
class MutexObject;

class CORV_SYSTEM_API DeviceKernel final : public Kernel {
 public:
  // The program's device path is taken now: CORVANE_MODULE_PATH as the device set it
  // when it started the program, else the host file of the program if it lies in the
  // device's object store.
  DeviceKernel(const DeviceRoot& root, Journal& journal, DeviceMessageQueue& queues);
  ~DeviceKernel() override;
  DeviceKernel(const DeviceKernel&) = delete;
  DeviceKernel& operator=(const DeviceKernel&) = delete;

  HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* security, BOOL initialOwner,
                      LPCWSTR name) override;
  BOOL ReleaseMutex(HANDLE mutex) override;
  HANDLE CreateEventW(const SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                      LPCWSTR name) override;
  HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name) override;
  BOOL SetEvent(HANDLE event) override;
  BOOL ResetEvent(HANDLE event) override;
  DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) override;
  BOOL CloseHandle(HANDLE object) override;

  DWORD GetLastError() override;
  void SetLastError(DWORD error) override;

  // The thread's queue exists before this returns; the stack size is the host's.
  HANDLE CreateThread(const SECURITY_ATTRIBUTES* security, DWORD stackSize,
                      LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                      LPDWORD threadId) override;
  // The host's thread id.
  DWORD GetCurrentThreadId() override;
  BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) override;
  void Sleep(DWORD milliseconds) override;

  // Starts the program installed at the device path (see ProcessLauncher) and
  // journals ProcessStart. Security, inheritance, flags, environment, folder and
  // start-up information are not used, as on the phone. The thread handle waits for
  // the process too; its thread id is the process id.
  BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                      const SECURITY_ATTRIBUTES* processSecurity,
                      const SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles,
                      DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                      void* startupInfo, PROCESS_INFORMATION* processInformation) override;
  BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) override;

  // A non-null module is any address inside a loaded module (the program's own count
  // as null). A path that does not fit is cut to size - 1 characters and its NUL;
  // the result is then size, with ERROR_INSUFFICIENT_BUFFER.
  DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) override;

  // Journals a Debug event with the text.
  void OutputDebugStringW(LPCWSTR text) override;

  // The process's handles, for the other parts of the device that give out handles
  // (files, searches).
  HandleTable& Handles() { return handles; }

  // Work that must be visible to other processes before a mutex this process holds
  // is released: the property database commits its open runs of deletes there, so
  // that a process taking the mutex next sees every delete made under it. Set once,
  // by the device's composition, before any mutex is released; empty to unset.
  void BeforeMutexRelease(std::function<void()> work) { beforeMutexRelease = std::move(work); }

 private:
  HANDLE OpenNamedMutex(std::u16string name, bool initialOwner);
  HANDLE OpenNamedEvent(std::u16string name, bool create, bool manualReset, bool initialState);

  const DeviceRoot root;
  Journal& journal;
  DeviceMessageQueue& queues;
  ProcessLauncher launcher;
  std::optional<std::u16string> programPath;
  std::function<void()> beforeMutexRelease;
  std::mutex namesMutex;
  std::map<std::u16string, std::weak_ptr<MutexObject>> namedMutexes;
  std::map<std::u16string, std::weak_ptr<EventObject>> namedEvents;
  // Last: its handles close before anything else goes.
  HandleTable handles;
};

}  // namespace corv::device
