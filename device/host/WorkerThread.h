// WorkerThread: a thread of the running device that works in rounds: one when it
// starts, one after every Wake, and one when the time that its last round asked to
// sleep has passed. Stop ends it after the round in progress; Start again begins anew.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corv::host {

class WorkerThread {
 public:
  // A round gives how long the thread may sleep before its next round without a wake.
  using Round = std::function<std::chrono::milliseconds()>;

  explicit WorkerThread(Round round);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Start();
  void Stop();
  // Something the rounds depend on changed: a round now.
  void Wake();
  // Stop was called; a long round looks at it between its steps.
  bool Stopping() const { return stopping; }

 private:
  void Run();

  Round round;
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

}  // namespace corv::host
