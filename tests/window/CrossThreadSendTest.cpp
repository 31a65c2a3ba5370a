// Messages sent between threads: a thread waiting for another thread's answer still
// answers what is sent to its own windows meanwhile, so two threads that send to
// each other do not deadlock; and a send to a thread that ends without answering
// comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "device/system/window/ThreadCall.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kAnswer = WM_APP + 2;

WindowManager* echoWindows = nullptr;

// Asked with a window in wParam, it asks that window and adds one to its answer.
LRESULT EchoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) {
    return echoWindows->SendMessageW(reinterpret_cast<HWND>(wParam), kAnswer, 0, 0) + 1;
  }
  if (message == kAnswer) return 41;
  return echoWindows->DefWindowProcW(window, message, wParam, lParam);
}

// Ends the test program when a step does not come back in time, so that a deadlock
// fails the test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(const char* step) {
    thread = std::thread([this, step] {
      std::unique_lock lock(mutex);
      if (!done.wait_for(lock, std::chrono::seconds(10), [this] { return finished; })) {
        std::cerr << "deadlock: " << step << " did not come back\n";
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done.notify_one();
    thread.join();
  }

 private:
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread thread;
};

class CrossThreadSendTest : public WindowFixture {
 protected:
  CrossThreadSendTest() {
    echoWindows = &windows;
    WNDCLASSW echoClass;
    echoClass.lpfnWndProc = &EchoProc;
    echoClass.lpszClassName = u"Echo";
    windows.RegisterClassW(&echoClass);
  }

  HWND Echo() {
    return windows.CreateWindowExW(0, u"Echo", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
  }
};

TEST_F(CrossThreadSendTest, WaitingSenderAnswersWhatIsSentToIt) {
  HWND here = Echo();
  std::atomic<HWND> there = nullptr;
  std::atomic<DWORD> otherThread = 0;
  std::thread other([&] {
    otherThread = device::CurrentThreadId();
    there = Echo();
    MSG message;
    while (queues.GetMessageW(&message, nullptr, 0, 0) > 0) queues.DispatchMessageW(&message);
    windows.DestroyWindow(there);
  });
  ASSERT_TRUE(WaitUntil([&] { return there.load() != nullptr; }));
  LRESULT answer = 0;
  {
    Watchdog watchdog("a send answered by a send back");
    // The other thread asks this thread's window while this thread waits for it.
    answer = windows.SendMessageW(there, kAsk, reinterpret_cast<WPARAM>(here), 0);
  }
  EXPECT_EQ(answer, 42);
  queues.PostThreadMessageW(otherThread, WM_QUIT, 0, 0);
  other.join();
  windows.DestroyWindow(here);
}

TEST_F(CrossThreadSendTest, SendToAThreadThatEndsWithoutAnsweringComesBack) {
  std::atomic<HWND> there = nullptr;
  std::thread other([&] {
    there = Echo();
    // Ends as soon as the message is waiting, without handling it.
    MSG message;
    while (!queues.PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) std::this_thread::yield();
  });
  ASSERT_TRUE(WaitUntil([&] { return there.load() != nullptr; }));
  LRESULT answer = -1;
  {
    Watchdog watchdog("a send to a thread that ended");
    answer = windows.SendMessageW(there, kAnswer, 0, 0);
  }
  other.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(windows.FindWindowW(u"Echo", nullptr), nullptr)
      << "a window left behind by a thread that ended is not found";
}

}  // namespace
}  // namespace corv::test
