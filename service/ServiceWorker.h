// ServiceWorker: the worker record of the service library, and the worker itself.
// Start runs the worker on a thread of its own: it tests once that the shell is
// ready, subscribes to the message stores, handles their notifications while it
// pumps its message queue, and tears everything down when the quit message comes.
// Start and Stop run on the service manager's thread, which calls them one at a
// time; the worker's logon and watchers live on the worker thread alone.
#pragma once

#include <memory>
#include <string>

#include "base/KernelHandle.h"
#include "service/ServiceContext.h"

namespace corv {

class ServiceWorker {
 public:
  ServiceWorker() = default;
  // Stops a worker that is still recorded, as unloading the library does.
  ~ServiceWorker();
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;

  // Starts the worker for the library at libraryPath. A worker already recorded is
  // left to run and no second one starts; a thread that cannot be made leaves none.
  void Start(const Platform& platform, std::u16string libraryPath);
  // Posts the quit message to the worker and waits, without a limit, until it has
  // torn down. Does nothing when no worker is recorded.
  void Stop();
  // A worker thread is recorded (it may have ended already, idle).
  bool IsRecorded() const { return thread.IsValid(); }
  // The worker thread's identifier; 0 when none is recorded.
  DWORD ThreadId() const { return threadId; }

 private:
  static DWORD Routine(LPVOID worker);

  std::unique_ptr<ServiceContext> service;
  KernelHandle thread;
  DWORD threadId = 0;
};

// The worker routine on the calling thread: 0 when the shell was not ready, 1 after
// the message loop and the teardown.
DWORD RunServiceWorker(const ServiceContext& service);

}  // namespace corv
