// Running a call on the thread that owns a window and waiting for its result: how a
// message sent to another thread's window, a key and a window dump reach the
// window's thread. The call runs when that thread's loop dispatches it, after what
// was posted to it before.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "device/system/Export.h"
#include "device/system/kernel/DeviceMessageQueue.h"

namespace corv::device {

// The calling thread's id, as the message queues and the kernel name threads.
CORV_SYSTEM_API DWORD CurrentThreadId();

// How long a key, a dump or a picture waits for a window's thread to take it: a
// program that does not pump its messages for that long is not answering.
inline constexpr std::chrono::seconds kWindowPatience{10};

// The call's result, run at once when the thread is the calling one. None when the
// thread has no queue, ends before running it, or (with a limit) does not run it in
// time; the call may then still run later.
template <typename T>
std::optional<T> CallOnThread(DeviceMessageQueue& queues, DWORD threadId, std::function<T()> call,
                              std::optional<std::chrono::milliseconds> limit = std::nullopt) {
  if (threadId == CurrentThreadId()) return call();
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  bool posted =
      queues.PostCall(threadId, [promise, call = std::move(call)] { promise->set_value(call()); });
  if (!posted) return std::nullopt;
  promise.reset();
  if (limit && result.wait_for(*limit) != std::future_status::ready) return std::nullopt;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace corv::device
