/*
 * Calls the given function repeatedly on one thread. Start launches Run, which waits on a
 * condition variable between rounds; Wake and Stop set their flags under the shared mutex and then
 * notify it.
 */
#include "device/host/WorkerThread.h"

namespace corv::host {

WorkerThread::WorkerThread(Round round) : round(std::move(round)) {}

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Start() {
  if (thread.joinable()) return;
  {
    std::lock_guard lock(mutex);
    stopping = false;
  }
  thread = std::thread([this] { Run(); });
}

void WorkerThread::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
}

void WorkerThread::Wake() {
  {
    std::lock_guard lock(mutex);
    woken = true;
  }
  changed.notify_all();
}

void WorkerThread::Run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    // Cleared before the round, not after it: a Wake that comes during the round stays set, and
    // the wait below returns at once.
    woken = false;
    // The mutex is free during the round, so Wake and Stop can set their flags without waiting for
    // it to end.
    lock.unlock();
    std::chrono::milliseconds sleep = round();
    lock.lock();
    changed.wait_for(lock, sleep, [this] { return woken || stopping; });
  }
}

}  // namespace corv::host
