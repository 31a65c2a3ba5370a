// Thread message queues: order and filters, WM_QUIT, queues of new and ended
// threads, timers, calls posted to a thread and window messages. Loops run with a
// watchdog, so a message that never comes fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/KernelHarness.h"
#include "support/WaitUntil.h"

namespace corv::test {
namespace {

using device::DeviceMessageQueue;

// Checks DeviceMessageQueue with a real DeviceKernel on a temporary device. In the simpler tests
// one thread posts to itself and reads back; others start kernel threads that sum the wParam of
// their messages and return the sum as exit code. Loops that wait for timers go through PumpUntil,
// where a helper thread posts kWatchdog once the limit passes and so wakes a blocked GetMessageW.
// Window messages need two callbacks set by the test: a resolver from window to thread and a
// dispatcher that receives them.
constexpr UINT kWatchdog = 0xBFFF;
// Made-up handles with no window behind them; the queue and the test callbacks only need distinct
// values.
const HWND kWindow = reinterpret_cast<HWND>(0x10);
const HWND kOtherWindow = reinterpret_cast<HWND>(0x20);
// All bits set, the Win32 filter value -1, selects messages without a window. A null filter takes
// messages of any window as well as thread messages.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(~std::uintptr_t{0});

// Queues are addressed by the Linux thread id, so this also works on threads the kernel did not
// start.
DWORD Self() { return static_cast<DWORD>(::gettid()); }

// Gets and dispatches the calling thread's messages until handled says it is done;
// false when the time limit passed first.
bool PumpUntil(DeviceMessageQueue& queues, const std::function<bool(const MSG&)>& handled,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // Taken before the helper thread starts; inside its lambda Self() would name the helper instead.
  DWORD self = Self();
  std::mutex mutex;
  std::condition_variable stop;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate covers a pump that finishes before this wait begins as well as spurious
    // wakeups. The result is false only if the limit passed with finished still unset.
    if (!stop.wait_for(lock, limit, [&] { return finished; })) {
      queues.PostThreadMessageW(self, kWatchdog, 0, 0);
    }
  });
  bool done = false;
  MSG message;
  // Testing done first avoids blocking for one more message after success. WM_QUIT (0) and an
  // error (-1) both end the loop.
  while (!done && queues.GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Leaves before the dispatch and the handler, so done stays false and the caller sees a
    // timeout.
    if (message.message == kWatchdog) break;
    queues.DispatchMessageW(&message);
    done = handled(message);
  }
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  stop.notify_all();
  watchdog.join();
  // The watchdog may have fired just as the handler succeeded. After the join no further post can
  // come, so this removes what is left before it could end a later pump on this thread.
  while (queues.PeekMessageW(&message, nullptr, kWatchdog, kWatchdog, PM_REMOVE)) {
  }
  return done;
}

class MessageQueue : public testing::Test {
 protected:
  // Declaration order matters: the harness is built on the device, and both references come from
  // the harness.
  TempDevice device;
  KernelHarness harness{device};
  device::DeviceKernel& kernel = harness.Kernel();
  DeviceMessageQueue& queues = harness.Queues();
};

TEST_F(MessageQueue, TakesMessagesInOrderThroughItsFilters) {
  // Returning 0 says that no thread owns the window, which makes a post to it fail.
  queues.SetWindowResolver([](HWND window) { return window == kWindow ? Self() : 0; });
  ASSERT_TRUE(queues.PostThreadMessageW(Self(), WM_USER + 1, 1, 0));
  ASSERT_TRUE(queues.PostMessageW(nullptr, WM_APP, 2, 0)) << "a null window posts to this thread";
  ASSERT_TRUE(queues.PostThreadMessageW(Self(), WM_USER + 2, 3, 0));
  ASSERT_TRUE(queues.PostMessageW(kWindow, WM_USER + 3, 4, 0));

  // Each step works on what the earlier ones left. The queue starts with wParam 1, 2, 3, 4;
  // removing 2, 4 and 3 through filters leaves 1. The range from WM_USER + 2 to WM_APP then misses
  // it, because it is WM_USER + 1, and an open filter finally takes it.
  struct Step {
    HWND window;
    UINT min, max, remove;
    bool found;
    WPARAM wParam;
  } steps[] = {
      {nullptr, 0, 0, PM_NOREMOVE, true, 1},
      {nullptr, 0, 0, PM_NOREMOVE, true, 1},  // still there
      {nullptr, WM_APP, WM_APP, PM_REMOVE, true, 2},
      {kOtherWindow, 0, 0, PM_REMOVE, false, 0},
      {kWindow, 0, 0, PM_REMOVE, true, 4},
      {kThreadMessagesOnly, WM_USER + 2, WM_USER + 2, PM_REMOVE, true, 3},
      {nullptr, WM_USER + 2, WM_APP, PM_REMOVE, false, 0},
      {nullptr, 0, 0, PM_REMOVE, true, 1},
      {nullptr, 0, 0, PM_REMOVE, false, 0},
  };
  int index = 0;
  for (const Step& step : steps) {
    MSG message;
    BOOL found = queues.PeekMessageW(&message, step.window, step.min, step.max, step.remove);
    EXPECT_EQ(found != FALSE, step.found) << "step " << index;
    // The contents are compared only when a message was both expected and found; otherwise nothing
    // useful was written to it.
    if (found && step.found) {
      EXPECT_EQ(message.wParam, step.wParam) << "step " << index;
    }
    ++index;
  }
}

TEST_F(MessageQueue, QuitComesAfterThePostedMessagesWhateverTheFilter) {
  queues.PostThreadMessageW(Self(), WM_USER, 1, 0);
  queues.PostThreadMessageW(Self(), WM_USER, 2, 0);
  queues.PostQuitMessage(3);
  MSG message;
  // A filter that matches none of the posted messages still gets WM_QUIT.
  EXPECT_EQ(queues.PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE), TRUE);
  // Peeked with PM_NOREMOVE, so the quit stays pending and must come again after the two posted
  // messages.
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(queues.GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.wParam, 1u);
  EXPECT_EQ(queues.GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.wParam, 2u);
  EXPECT_EQ(queues.GetMessageW(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_EQ(queues.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE), FALSE) << "quit only once";
  // A null message pointer is an error, reported as -1. That is why the loops here test for > 0
  // and not just for nonzero.
  EXPECT_EQ(queues.GetMessageW(nullptr, nullptr, 0, 0), -1);
}

// The WM_QUIT that ends the loop is not added. The sum becomes the thread's exit code, so a test
// can tell from outside whether each message arrived once.
DWORD SumUntilQuit(LPVOID parameter) {
  auto* queues = static_cast<DeviceMessageQueue*>(parameter);
  DWORD sum = 0;
  MSG message;
  while (queues->GetMessageW(&message, nullptr, 0, 0) > 0) {
    queues->DispatchMessageW(&message);
    sum += static_cast<DWORD>(message.wParam);
  }
  return sum;
}

TEST_F(MessageQueue, ANewThreadHasItsQueueAndAnEndedOneHasNone) {
  // Posts right after CreateThread returns, without waiting for the thread to run, so its queue
  // must exist by then. Twenty rounds give a timing error more chances to show.
  for (int round = 0; round < 20; ++round) {
    DWORD threadId = 0;
    HANDLE thread = kernel.CreateThread(nullptr, 0, SumUntilQuit, &queues, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    for (WPARAM value = 1; value <= 5; ++value) {
      ASSERT_TRUE(queues.PostThreadMessageW(threadId, WM_USER, value, 0)) << "round " << round;
    }
    ASSERT_TRUE(queues.PostThreadMessageW(threadId, WM_QUIT, 0, 0));
    ASSERT_EQ(kernel.WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD sum = 0;
    kernel.GetExitCodeThread(thread, &sum);
    // 1 + 2 + 3 + 4 + 5 = 15; a lost or doubled message would change the sum.
    EXPECT_EQ(sum, 15u) << "round " << round;
    // The wait has just reported the thread's end, so the queue must be gone no later than the
    // handle is signaled.
    EXPECT_FALSE(queues.PostThreadMessageW(threadId, WM_USER, 1, 0));
    EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    kernel.CloseHandle(thread);
  }

  // A thread the kernel did not start loses its queue when it ends, too.
  DWORD otherId = 0;
  std::thread([&] {
    MSG message;
    // Peeking is what gives this thread a queue. The join that follows makes otherId readable and
    // lets the thread end before the post.
    queues.PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    otherId = Self();
  }).join();
  EXPECT_FALSE(queues.PostThreadMessageW(otherId, WM_USER, 1, 0));
  // Far above the thread ids Linux hands out, so no thread can have it.
  EXPECT_FALSE(queues.PostThreadMessageW(0x7FFFFFF0, WM_USER, 1, 0));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// Waits for the named event, then serves its queue until WM_QUIT.
struct ServeAfterEvent {
  device::DeviceKernel& kernel;
  DeviceMessageQueue& queues;
  HANDLE go;
  // Static because a thread routine takes one plain pointer. The object lives on the test's stack,
  // so the test must wait for the thread before it returns.
  static DWORD Routine(LPVOID self) {
    auto* serve = static_cast<ServeAfterEvent*>(self);
    // Blocks on a kernel event and not on the queue, which the test expects to count as busy.
    serve->kernel.WaitForSingleObject(serve->go, INFINITE);
    return SumUntilQuit(&serve->queues);
  }
};

TEST_F(MessageQueue, AThreadHasSettledWhileItWaitsForMessagesAndOnceItHasEnded) {
  HANDLE go = kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ServeAfterEvent serve{kernel, queues, go};
  DWORD threadId = 0;
  HANDLE thread = kernel.CreateThread(nullptr, 0, &ServeAfterEvent::Routine, &serve, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  auto threads = queues.ThreadsWithQueues();
  EXPECT_NE(std::find(threads.begin(), threads.end(), threadId), threads.end());
  EXPECT_FALSE(queues.IsSettled(threadId)) << "busy before its loop";

  kernel.SetEvent(go);
  // Polled, because SetEvent returns before the thread has reached GetMessageW.
  EXPECT_TRUE(test::WaitUntil([&] { return queues.IsSettled(threadId); }, std::chrono::seconds(10)))
      << "waiting in its loop";

  ASSERT_TRUE(queues.PostThreadMessageW(threadId, WM_QUIT, 0, 0));
  ASSERT_EQ(kernel.WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  // Being settled does not mean being alive: an ended thread counts too. The list of threads with
  // queues tells the two apart.
  EXPECT_TRUE(queues.IsSettled(threadId)) << "ended";
  threads = queues.ThreadsWithQueues();
  EXPECT_EQ(std::find(threads.begin(), threads.end(), threadId), threads.end());
  kernel.CloseHandle(thread);
  kernel.CloseHandle(go);
}

TEST_F(MessageQueue, ThreadTimersFireRepeatedlyUntilKilled) {
  // With no window and id 0 the queue chooses the id, so the test has to use the returned values.
  UINT_PTR killed = queues.SetTimer(nullptr, 0, 10, nullptr);
  UINT_PTR kept = queues.SetTimer(nullptr, 0, 10, nullptr);
  ASSERT_NE(killed, 0u);
  ASSERT_NE(kept, 0u);
  ASSERT_NE(killed, kept);
  EXPECT_EQ(queues.SetTimer(nullptr, kept, 10, nullptr), kept) << "a known id is reset";
  UINT_PTR fresh = queues.SetTimer(nullptr, 9999, 10, nullptr);
  EXPECT_NE(fresh, 9999u) << "an unknown id asks for a new timer";
  EXPECT_TRUE(queues.KillTimer(nullptr, fresh));

  int killedTicks = 0;
  int keptTicks = 0;
  // Shared by both pumps below, so the two counters follow the same rules before and after the
  // kill.
  auto count = [&](const MSG& message) {
    if (message.message != WM_TIMER) return;
    EXPECT_EQ(message.hwnd, nullptr);
    if (message.wParam == killed) ++killedTicks;
    if (message.wParam == kept) ++keptTicks;
  };
  EXPECT_TRUE(PumpUntil(queues,
                        [&](const MSG& message) {
                          count(message);
                          return killedTicks >= 3;
                        }))
      << "the timer fired " << killedTicks << " times";

  EXPECT_TRUE(queues.KillTimer(nullptr, killed));
  EXPECT_FALSE(queues.KillTimer(nullptr, killed));
  killedTicks = 0;
  int keptBefore = keptTicks;
  // The kept timer has the same period: were the killed one alive, it would tick too.
  EXPECT_TRUE(PumpUntil(queues, [&](const MSG& message) {
    count(message);
    // Five more ticks at 10 ms give the killed timer about 50 ms to show itself. The count must
    // stay at zero, so even a tick left pending at the kill would fail the test.
    return keptTicks >= keptBefore + 5;
  }));
  EXPECT_EQ(killedTicks, 0);
  queues.KillTimer(nullptr, kept);
}

// Global because a TIMERPROC is a plain function pointer and cannot capture a test's variables.
std::atomic<int> procCalls{0};
void CountingProc(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++procCalls;
}

TEST_F(MessageQueue, DispatchCallsTheTimersOwnProcedureOnly) {
  procCalls = 0;
  UINT_PTR timer = queues.SetTimer(nullptr, 0, 10, CountingProc);
  EXPECT_TRUE(PumpUntil(queues, [&](const MSG& message) {
    if (message.message == WM_TIMER) {
      EXPECT_EQ(message.lParam, reinterpret_cast<LPARAM>(CountingProc));
    }
    // PumpUntil dispatches before it calls this handler, so the tick being handled is already
    // counted.
    return procCalls >= 2;
  }));
  queues.KillTimer(nullptr, timer);

  // A WM_TIMER posted by hand with a procedure the thread never set is not called.
  int before = procCalls;
  // The timer was killed above, so its id and procedure no longer match anything the thread has
  // set.
  queues.PostThreadMessageW(Self(), WM_TIMER, timer, reinterpret_cast<LPARAM>(CountingProc));
  MSG message;
  ASSERT_TRUE(queues.PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  queues.DispatchMessageW(&message);
  EXPECT_EQ(procCalls, before);
}

TEST_F(MessageQueue, WindowMessagesAndTimersGoToTheWindowDispatcher) {
  MSG message;
  EXPECT_FALSE(queues.PostMessageW(kWindow, WM_USER, 0, 0)) << "no window system yet";
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(queues.PostThreadMessageW(Self(), DeviceMessageQueue::kCallMessage, 1, 0))
      << "the call message cannot be forged";

  std::vector<MSG> dispatched;
  queues.SetWindowDispatcher([&](const MSG& m) {
    dispatched.push_back(m);
    // An arbitrary value that must come back as the result of DispatchMessageW.
    return LRESULT{99};
  });
  queues.SetWindowResolver([](HWND window) { return window == kWindow ? Self() : 0; });
  EXPECT_FALSE(queues.PostMessageW(kOtherWindow, WM_USER, 0, 0));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(queues.PostMessageW(kWindow, WM_USER, 5, 6));
  ASSERT_EQ(queues.GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.hwnd, kWindow);
  EXPECT_EQ(queues.DispatchMessageW(&message), 99);

  // A window timer keeps the id its caller chose, unlike a thread timer, whose unknown id is
  // replaced.
  EXPECT_EQ(queues.SetTimer(kWindow, 7, 10, nullptr), 7u);
  EXPECT_TRUE(PumpUntil(queues, [&](const MSG& m) { return m.message == WM_TIMER; }));
  // One entry for the WM_USER message and one for the timer; the pump stops at the first tick, so
  // there is no second one.
  ASSERT_EQ(dispatched.size(), 2u);
  EXPECT_EQ(dispatched[1].hwnd, kWindow);
  EXPECT_EQ(dispatched[1].message, WM_TIMER);
  EXPECT_EQ(dispatched[1].wParam, 7u);
  // Timer ids are kept per window: 7 exists for kWindow but not for the other one.
  EXPECT_FALSE(queues.KillTimer(kOtherWindow, 7));
  EXPECT_TRUE(queues.KillTimer(kWindow, 7));
}

struct CallTarget {
  DeviceMessageQueue* queues;
  device::DeviceKernel* kernel;
  HANDLE go;
};

// Never touches its queue, so whatever is posted to it is still there when the thread ends.
DWORD WaitWithoutPumping(LPVOID parameter) {
  auto* target = static_cast<CallTarget*>(parameter);
  target->kernel->WaitForSingleObject(target->go, INFINITE);
  return 0;
}

TEST_F(MessageQueue, PostCallRunsOnTheTargetThreadOrIsDestroyedWithItsQueue) {
  DWORD threadId = 0;
  HANDLE thread = kernel.CreateThread(nullptr, 0, SumUntilQuit, &queues, 0, &threadId);
  HANDLE ran = kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> ranOn{0};
  // The call captures locals by reference. Waiting for the event it sets ensures that it ran
  // before they are read.
  ASSERT_TRUE(queues.PostCall(threadId, [&] {
    ranOn = kernel.GetCurrentThreadId();
    kernel.SetEvent(ran);
  }));
  EXPECT_EQ(kernel.WaitForSingleObject(ran, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ranOn.load(), threadId);
  queues.PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  ASSERT_EQ(kernel.WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(queues.PostCall(threadId, [] {}));
  kernel.CloseHandle(thread);

  // A thread that ends without pumping: the call it never got is destroyed, not kept.
  CallTarget target{&queues, &kernel, kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  thread = kernel.CreateThread(nullptr, 0, WaitWithoutPumping, &target, 0, &threadId);
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watched = token;
  bool called = false;
  ASSERT_TRUE(queues.PostCall(threadId, [token, &called] { called = true; }));
  // Drops the test's own copy, leaving the posted call as the only owner. The weak pointer then
  // shows whether that call still exists.
  token.reset();
  EXPECT_FALSE(watched.expired());
  kernel.SetEvent(target.go);
  ASSERT_EQ(kernel.WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  // Checked right after the wait, so the queue must have destroyed its undelivered calls by the
  // time the thread's handle is signaled.
  EXPECT_TRUE(watched.expired()) << "the undelivered call is still held";
  EXPECT_FALSE(called);
  kernel.CloseHandle(thread);
  kernel.CloseHandle(target.go);
  kernel.CloseHandle(ran);
}

}  // namespace
}  // namespace corv::test
