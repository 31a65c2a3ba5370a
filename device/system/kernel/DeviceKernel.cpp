/*
 * Carries out the platform's calls for mutexes, events, threads, processes and module names on
 * Linux. Objects are reference-counted and reached through a table of typed handles; most calls
 * look the handle up, act on the object and report failure through an error code. Named mutexes
 * and events are sought first among this kernel's live objects, then claimed through files in the
 * run folder, which other processes of the device use too. namesMutex covers both steps, so two
 * threads cannot make separate objects here for one name.
 */
#include "device/system/kernel/DeviceKernel.h"

#include <unistd.h>

#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "device/system/files/Journal.h"
#include "device/system/kernel/ChildReaper.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/kernel/EventObject.h"
#include "device/system/kernel/FlockMutex.h"
#include "device/system/kernel/LastError.h"
#include "device/system/kernel/MutexObject.h"
#include "device/system/kernel/NameClaim.h"
#include "device/system/kernel/ObjectName.h"
#include "device/system/kernel/ProcessObject.h"
#include "device/system/kernel/SharedMemory.h"
#include "device/system/kernel/ThreadObject.h"
#include "device/system/process/LoadedModule.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// The live object of a name in this kernel; expired entries are dropped on the way.
template <typename T>
std::shared_ptr<T> FindLive(std::map<std::u16string, std::weak_ptr<T>>& objects,
                            const std::u16string& name) {
  std::erase_if(objects, [](const auto& entry) { return entry.second.expired(); });
  auto found = objects.find(name);
  // lock() can still give null when another thread drops the last reference after the sweep;
  // callers then go on as if the name had not been found.
  return found == objects.end() ? nullptr : found->second.lock();
}

std::optional<std::u16string> ProgramDevicePath(const DeviceRoot& root) {
  // The variable is taken as a device path as it stands, whereas the program's own file is a host
  // path and has to be mapped, which gives none outside the object store.
  if (const char* path = std::getenv("CORVANE_MODULE_PATH"); path != nullptr && *path != 0) {
    return ToUtf16(path);
  }
  if (auto file = ProgramFile()) return root.ToDevicePath(*file);
  return std::nullopt;
}

}  // namespace

// launcher and programPath are built from the member root, so root must be declared before them.
// programPath is settled once here; a later change to the environment has no effect on it.
DeviceKernel::DeviceKernel(const DeviceRoot& root, Journal& journal, DeviceMessageQueue& queues)
    : root(root),
      journal(journal),
      queues(queues),
      launcher(this->root),
      programPath(ProgramDevicePath(this->root)) {
  // Made before this kernel is finished, so it is destroyed after it.
  ChildReaper::Instance();
}

DeviceKernel::~DeviceKernel() = default;

HANDLE DeviceKernel::CreateMutexW(const SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    // An unnamed mutex is new each time, so the last error is cleared to tell the caller that
    // nothing existed before.
    SetThreadLastError(ERROR_SUCCESS);
    auto mutex = std::make_shared<MutexObject>();
    if (initialOwner) mutex->OwnAtCreation();
    return handles.Insert(std::move(mutex), ObjectType::Mutex);
  }
  return OpenNamedMutex(std::u16string(WideView(name)), initialOwner != FALSE);
}

HANDLE DeviceKernel::OpenNamedMutex(std::u16string name, bool initialOwner) {
  std::lock_guard lock(namesMutex);
  if (auto existing = FindLive(namedMutexes, name)) {
    // The mutex exists: initialOwner asks only its creator to own it.
    HANDLE handle = handles.Insert(std::move(existing), ObjectType::Mutex);
    // The handle is valid despite the error code, which is how a caller tells an opened mutex from
    // a new one.
    SetThreadLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  std::string stem = ObjectFileStem("mutex", name);
  // Opened ahead of the claim because the callback below works on this lock when the name is new.
  auto processLock = FlockMutex::Open(root.RunDir() / (stem + ".lock"));
  if (!processLock) return Fail<HANDLE>(ERROR_GEN_FAILURE, nullptr);
  bool owned = false;
  auto claimed = NameClaim::Claim(
      root.RunDir(), stem, NameClaim::Mode::CreateOrOpen, [&](bool created) -> Result<void> {
        // For an existing name the lock file is left as it is, since its marker and ownership
        // concern those already using the mutex.
        if (!created) return {};
        if (auto cleared = processLock->ClearMarker(); !cleared) return cleared;
        if (initialOwner) {
          // Nobody else can hold a name that is only now being made.
          owned = processLock->Acquire(Deadline::After(0)) == FlockMutex::Outcome::Acquired;
          if (!owned) return Error{"cannot take the new mutex"};
        }
        return {};
      });
  if (!claimed) return Fail<HANDLE>(ERROR_GEN_FAILURE, nullptr);
  auto mutex = std::make_shared<MutexObject>(std::move(*claimed->claim), std::move(*processLock));
  // owned stays false when the name existed, even if initialOwner was asked for; such a caller has
  // to wait for the mutex like anyone else.
  if (owned) mutex->OwnAtCreation();
  // Must precede the move below, which empties mutex. The map keeps only a weak reference, so once
  // the last handle and any running call let go of the object, the entry expires and the next open
  // goes through the claim again.
  namedMutexes[name] = mutex;
  HANDLE handle = handles.Insert(std::move(mutex), ObjectType::Mutex);
  SetThreadLastError(claimed->existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL DeviceKernel::ReleaseMutex(HANDLE mutex) {
  auto object = handles.FindAs<MutexObject>(mutex, ObjectType::Mutex);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  // Runs while the caller still holds the mutex. It comes before the ownership check, so it also
  // runs for a release that then fails with ERROR_NOT_OWNER.
  if (beforeMutexRelease) beforeMutexRelease();
  if (!object->Release()) return Fail(ERROR_NOT_OWNER, FALSE);
  return TRUE;
}

HANDLE DeviceKernel::CreateEventW(const SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState,
                                  LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    // Uses the same State layout as a named event, but in anonymous memory and without a claim, so
    // EventObject serves both kinds.
    auto memory = SharedMemory::Anonymous(sizeof(EventObject::State));
    if (!memory) return Fail<HANDLE>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    EventObject::Initialise(memory->Data(), manualReset != FALSE, initialState != FALSE);
    SetThreadLastError(ERROR_SUCCESS);
    return handles.Insert(std::make_shared<EventObject>(std::move(*memory), std::nullopt),
                          ObjectType::Event);
  }
  return OpenNamedEvent(std::u16string(WideView(name)), true, manualReset != FALSE,
                        initialState != FALSE);
}

HANDLE DeviceKernel::OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (name == nullptr || *name == 0) return Fail<HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
  // The first false forbids creation; the other two would matter only to a new event.
  return OpenNamedEvent(std::u16string(WideView(name)), false, false, false);
}

HANDLE DeviceKernel::OpenNamedEvent(std::u16string name, bool create, bool manualReset,
                                    bool initialState) {
  std::lock_guard lock(namesMutex);
  if (auto existing = FindLive(namedEvents, name)) {
    HANDLE handle = handles.Insert(std::move(existing), ObjectType::Event);
    // Only a create reports ERROR_ALREADY_EXISTS; for an open, finding the event is plain success.
    // Either way the event keeps the reset mode and state it has, and the arguments passed are
    // disregarded.
    SetThreadLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
  }
  std::string stem = ObjectFileStem("event", name);
  std::optional<SharedMemory> memory;
  auto claimed = NameClaim::Claim(
      root.RunDir(), stem, create ? NameClaim::Mode::CreateOrOpen : NameClaim::Mode::OpenExisting,
      [&](bool created) -> Result<void> {
        auto mapped =
            SharedMemory::MapFile(root.RunDir() / (stem + ".state"), sizeof(EventObject::State));
        if (!mapped) return Error{mapped.ErrorMessage()};
        // Only the creator initialises the state; doing so on an open would wipe a signal that
        // other processes rely on.
        if (created) EventObject::Initialise(mapped->Data(), manualReset, initialState);
        memory = std::move(*mapped);
        return {};
      });
  if (!claimed) return Fail<HANDLE>(ERROR_GEN_FAILURE, nullptr);
  // A call that succeeds without a claim means that the name does not exist, as opposed to a
  // failure to find out. It must be tested before the claim and memory are used below.
  if (!claimed->claim) return Fail<HANDLE>(ERROR_FILE_NOT_FOUND, nullptr);
  auto event = std::make_shared<EventObject>(std::move(*memory), std::move(claimed->claim));
  namedEvents[name] = event;
  HANDLE handle = handles.Insert(std::move(event), ObjectType::Event);
  SetThreadLastError(create && claimed->existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL DeviceKernel::SetEvent(HANDLE event) {
  auto object = handles.FindAs<EventObject>(event, ObjectType::Event);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  object->Set();
  return TRUE;
}

BOOL DeviceKernel::ResetEvent(HANDLE event) {
  auto object = handles.FindAs<EventObject>(event, ObjectType::Event);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  object->Reset();
  return TRUE;
}

DWORD DeviceKernel::WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  auto entry = handles.Find(object);
  if (!entry) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
  // No object type is asked for, so each kind of object decides through its own Wait what being
  // signalled means. The timeout becomes a fixed moment first, so a Wait that has to look several
  // times does not start the full period again.
  return entry->object->Wait(Deadline::After(milliseconds));
}

BOOL DeviceKernel::CloseHandle(HANDLE object) {
  // Gives up this handle only. A thread made by CreateThread runs on, because it holds its own
  // reference to its object.
  return handles.Remove(object) ? TRUE : Fail(ERROR_INVALID_HANDLE, FALSE);
}

DWORD DeviceKernel::GetLastError() { return ThreadLastError(); }

void DeviceKernel::SetLastError(DWORD error) { SetThreadLastError(error); }

HANDLE DeviceKernel::CreateThread(const SECURITY_ATTRIBUTES*, DWORD, LPTHREAD_START_ROUTINE start,
                                  LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (start == nullptr) return Fail<HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
  // There is no ResumeThread to let a suspended thread go.
  if ((flags & CREATE_SUSPENDED) != 0) return Fail<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
  auto thread = std::make_shared<ThreadObject>();
  // Carries the new thread's id back to the creator. The creator waits for it, and the thread
  // sends it only after attaching its message queue, so the id returned already belongs to an
  // attached thread. That wait also keeps the captured reference to queues valid while the thread
  // uses it.
  std::promise<DWORD> started;
  std::future<DWORD> startedId = started.get_future();
  try {
    std::thread([thread, start, parameter, &queues = queues,
                 started = std::move(started)]() mutable {
      DeviceMessageQueue::QueueLease lease = queues.AttachCurrentThread();
      started.set_value(static_cast<DWORD>(::gettid()));
      // From here on the thread holds only what outlives the kernel: its object and
      // the lease on its queue.
      DWORD exitCode = start(parameter);
      // The lease ends before Finish, so whoever was waiting for the thread finds its queue
      // already given up.
      lease.Reset();
      thread->Finish(exitCode);
    }).detach();
  } catch (const std::system_error&) {
    // std::thread throws this when the system cannot start another thread; nothing has been
    // inserted into the handle table by then.
    return Fail<HANDLE>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  DWORD id = startedId.get();
  if (threadId != nullptr) *threadId = id;
  return handles.Insert(std::move(thread), ObjectType::Thread);
}

DWORD DeviceKernel::GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

BOOL DeviceKernel::GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  // Asks for TaskObject rather than ThreadObject, because the hThread that CreateProcessW hands
  // out names a ProcessObject under ObjectType::Thread.
  auto object = handles.FindAs<TaskObject>(thread, ObjectType::Thread);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (exitCode == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  *exitCode = object->ExitCode();
  return TRUE;
}

void DeviceKernel::Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  Deadline deadline = Deadline::After(milliseconds);
  while (deadline.IsInfinite()) std::this_thread::sleep_for(std::chrono::hours(24));
  // Reached only with a finite deadline, as End() has no value for INFINITE; that case stays in
  // the loop above for good.
  std::this_thread::sleep_until(deadline.End());
}

BOOL DeviceKernel::CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                  const SECURITY_ATTRIBUTES*, const SECURITY_ATTRIBUTES*, BOOL,
                                  DWORD, LPVOID, LPCWSTR, void*,
                                  PROCESS_INFORMATION* processInformation) {
  // The program must be named here; it is not taken from the command line as Win32 would do. The
  // unnamed parameters, among them the creation flags, environment and working directory, have no
  // effect.
  if (applicationName == nullptr || *applicationName == 0) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  std::u16string_view arguments = WideView(commandLine);
  ProcessLauncher::Started started;
  // Records the device path that the launcher passes in, which need not be spelled like
  // applicationName.
  auto journalStart = [&](const std::u16string& devicePath) {
    journal.Write("ProcessStart", {{"path", ToUtf8(devicePath)}, {"cmdline", ToUtf8(arguments)}});
  };
  if (DWORD error = launcher.Start(WideView(applicationName), arguments, started, journalStart);
      error != ERROR_SUCCESS) {
    return Fail(error, FALSE);
  }
  auto process = std::make_shared<ProcessObject>(started.pid, std::move(started.pidfd));
  if (processInformation != nullptr) {
    // Both handles name the same object, and the caller must close each. The process id doubles as
    // the thread id because on Linux a program's main thread has the id of its process. Without
    // processInformation no handle is made, and this call's reference to the object ends on
    // return.
    processInformation->hProcess = handles.Insert(process, ObjectType::Process);
    processInformation->hThread = handles.Insert(process, ObjectType::Thread);
    processInformation->dwProcessId = static_cast<DWORD>(started.pid);
    processInformation->dwThreadId = static_cast<DWORD>(started.pid);
  }
  SetThreadLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeviceKernel::GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = handles.FindAs<TaskObject>(process, ObjectType::Process);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (exitCode == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  *exitCode = object->ExitCode();
  return TRUE;
}

DWORD DeviceKernel::GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::optional<std::u16string> path;
  if (module == nullptr) {
    path = programPath;
  } else {
    auto loaded = FindLoadedModule(module);
    if (!loaded) return Fail<DWORD>(ERROR_MOD_NOT_FOUND, 0);
    // The program's own module gives the same answer as a null module, including a path set
    // through CORVANE_MODULE_PATH; other modules are mapped from their host file.
    path = loaded->isProgram ? programPath : root.ToDevicePath(loaded->file);
  }
  // A module outside the device's object store has no device path.
  if (!path) return Fail<DWORD>(ERROR_FILE_NOT_FOUND, 0);
  if (fileName == nullptr || size == 0) return Fail<DWORD>(ERROR_INSUFFICIENT_BUFFER, 0);
  DWORD copied = static_cast<DWORD>(CopyTruncated(*path, fileName, size));
  // A cut-off path returns the buffer size, not the count copied: a path of 40 characters with
  // size 20 gives 20 and ERROR_INSUFFICIENT_BUFFER.
  if (copied < path->size()) return Fail<DWORD>(ERROR_INSUFFICIENT_BUFFER, size);
  SetThreadLastError(ERROR_SUCCESS);
  return copied;
}

void DeviceKernel::OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  // Going through the journal means that a JournalCapture alive on this thread keeps the text as
  // well.
  journal.Write("Debug", {{"text", ToUtf8(WideView(text))}});
}

}  // namespace corv::device
