// The kernel contract: handles and waits, named mutexes and events, threads,
// processes, the module path, the last error and the debug output. Handles belong to
// the process that opened them; named objects are shared by every process of the
// device.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

inline constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD STILL_ACTIVE = 259;

namespace corv {

class Kernel {
 public:
  virtual ~Kernel() = default;

  // Creates the named mutex or opens the existing one (GetLastError then gives
  // ERROR_ALREADY_EXISTS). A name lives while any process holds a handle to it.
  virtual HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* security, BOOL initialOwner,
                              LPCWSTR name) = 0;
  // Gives up one level of ownership of a mutex held by the calling thread.
  virtual BOOL ReleaseMutex(HANDLE mutex) = 0;
  // Creates the named event or opens the existing one, like CreateMutexW.
  virtual HANDLE CreateEventW(const SECURITY_ATTRIBUTES* security, BOOL manualReset,
                              BOOL initialState, LPCWSTR name) = 0;
  // Opens an existing named event; null with ERROR_FILE_NOT_FOUND when there is none.
  virtual HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name) = 0;
  virtual BOOL SetEvent(HANDLE event) = 0;
  virtual BOOL ResetEvent(HANDLE event) = 0;
  // Waits for a mutex, an event, a thread or a process. Gives WAIT_OBJECT_0,
  // WAIT_ABANDONED (a mutex whose owner died), WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) = 0;
  virtual BOOL CloseHandle(HANDLE object) = 0;

  virtual DWORD GetLastError() = 0;
  virtual void SetLastError(DWORD error) = 0;

  // Starts a thread with a message queue of its own from its first instruction on.
  virtual HANDLE CreateThread(const SECURITY_ATTRIBUTES* security, DWORD stackSize,
                              LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                              LPDWORD threadId) = 0;
  virtual DWORD GetCurrentThreadId() = 0;
  virtual BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) = 0;
  virtual void Sleep(DWORD milliseconds) = 0;

  // Starts the device program at the device path applicationName with the command
  // line commandLine (the program sees exactly that text). The handles returned in
  // processInformation are the caller's to close.
  virtual BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                              const SECURITY_ATTRIBUTES* processSecurity,
                              const SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles,
                              DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                              void* startupInfo, PROCESS_INFORMATION* processInformation) = 0;
  virtual BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) = 0;

  // The device path of a module: null names the program, any other value a library
  // loaded in this process. Gives the length copied, 0 on failure.
  virtual DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) = 0;

  // The platform's debug output; on the device it is written to the journal.
  virtual void OutputDebugStringW(LPCWSTR text) = 0;
};

}  // namespace corv
