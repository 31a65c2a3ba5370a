// The window manager: the tree and its order, geometry and WM_SIZE, window values,
// destruction, the window search, focus and the foreground, and messages between
// threads.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "device/system/window/ThreadCall.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// A private message that RecordingProc answers with the number of the thread it runs on, which
// shows where a message was handled.
constexpr UINT kEcho = WM_APP + 1;

struct Recorded {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What windows of the recording class received, from any thread.
std::mutex recordedMutex;
// Guarded by recordedMutex where threads may meet. Tests that use a single thread clear and read
// it directly.
std::vector<Recorded> recorded;
WindowManager* recordingWindows = nullptr;

// The lock ends before DefWindowProcW is called, because default handling can send further
// messages to this same procedure. WM_CLOSE, for example, destroys the window and brings
// WM_DESTROY, and locking the mutex twice on one thread is not allowed.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(recordedMutex);
    recorded.push_back({window, message, wParam, lParam});
  }
  if (message == kEcho) return static_cast<LRESULT>(device::CurrentThreadId());
  return recordingWindows->DefWindowProcW(window, message, wParam, lParam);
}

class WindowManagerTest : public WindowFixture {
 protected:
  // The pointer and the empty record are ready before any window of the class exists.
  WindowManagerTest() {
    recordingWindows = &windows;
    recorded.clear();
    WNDCLASSW recording;
    recording.lpfnWndProc = &RecordingProc;
    recording.lpszClassName = u"Recording";
    EXPECT_NE(windows.RegisterClassW(&recording), 0);
  }

  // Uses the class name in lower case although it was registered as "Recording", so these windows
  // also depend on names matching without regard to case. The default style is visible, which
  // brings a new window to the foreground.
  HWND TopLevel(const char16_t* title, DWORD style = WS_POPUP | WS_VISIBLE, HWND owner = nullptr) {
    return windows.CreateWindowExW(0, u"recording", title, style, 0, 26, 240, 268, owner, nullptr,
                                   nullptr, nullptr);
  }
  HWND Child(HWND parent, int id, int x, int y, int width, int height,
             DWORD style = WS_CHILD | WS_VISIBLE) {
    return windows.CreateWindowExW(0, u"Recording", u"", style, x, y, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                                   nullptr);
  }
  // The messages of one kind that a window received.
  std::vector<Recorded> Received(HWND window, UINT message) {
    // Returns copies made under the lock, so a test can look at them while another thread goes on
    // recording.
    std::lock_guard lock(recordedMutex);
    std::vector<Recorded> found;
    for (const Recorded& each : recorded) {
      if (each.window == window && each.message == message) found.push_back(each);
    }
    return found;
  }
};

TEST_F(WindowManagerTest, ClassesAreRegisteredOnceByNameWithoutRegardToCase) {
  WNDCLASSW again;
  again.lpfnWndProc = &RecordingProc;
  again.lpszClassName = u"RECORDING";
  // The constructor has already registered this name in another spelling, so the second attempt
  // gives 0.
  EXPECT_EQ(windows.RegisterClassW(&again), 0);
  EXPECT_EQ(windows.CreateWindowExW(0, u"Unknown", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    nullptr, nullptr),
            nullptr);
  HWND window = TopLevel(u"Main");
  char16_t name[16] = {};
  EXPECT_EQ(windows.GetClassNameW(window, name, 16), 9);
  EXPECT_EQ(std::u16string(name), u"Recording") << "the class's own spelling";
  // A buffer of 4 takes "Rec" and the NUL, and the result counts just the three characters.
  EXPECT_EQ(windows.GetClassNameW(window, name, 4), 3);
  EXPECT_EQ(std::u16string(name), u"Rec");
  EXPECT_EQ(Received(window, WM_CREATE).size(), 1u);
}

TEST_F(WindowManagerTest, ChildrenKeepTheirOrder) {
  HWND parent = TopLevel(u"Main");
  HWND first = Child(parent, 1, 0, 0, 10, 10);
  HWND second = Child(parent, 2, 0, 0, 10, 10);
  HWND third = Child(parent, 3, 0, 0, 10, 10);
  // Walks from the first child along the next links and so reads the real order at the moment of
  // the call.
  auto order = [&] {
    std::vector<int> ids;
    for (HWND child = windows.GetWindow(parent, GW_CHILD); child != nullptr;
         child = windows.GetWindow(child, GW_HWNDNEXT)) {
      ids.push_back(windows.GetDlgCtrlID(child));
    }
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(windows.GetWindow(second, GW_HWNDPREV), first);
  EXPECT_EQ(windows.GetWindow(first, GW_HWNDPREV), nullptr);
  EXPECT_EQ(windows.GetWindow(second, GW_HWNDLAST), third);
  EXPECT_EQ(windows.GetParent(third), parent);
  // The flags keep position and size, so the zeros are ignored and just the order changes: 1 goes
  // behind 3.
  windows.SetWindowPos(first, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<int>{2, 3, 1}));
  // The second argument is the window to be placed behind. Child 2 goes after child 3, which turns
  // 2, 3, 1 into 3, 2, 1.
  windows.SetWindowPos(second, third, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<int>{3, 2, 1}));
  windows.BringWindowToTop(first);
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2}));
  // SWP_NOZORDER leaves the order alone.
  windows.SetWindowPos(first, HWND_BOTTOM, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2}));
}

TEST_F(WindowManagerTest, ChildRectanglesFollowTheirParentAndSizeChangesAreTold) {
  HWND parent = TopLevel(u"Main");
  HWND child = Child(parent, 1, 10, 20, 30, 40);
  // The child's position counts from its parent at 0,26, so y 20 becomes 46 and its bottom is 46 +
  // 40 = 86.
  EXPECT_EQ(ScreenRect(child), (RECT{10, 46, 40, 86}));
  POINT point{15, 50};
  // The parent starts at y 26, so 50 becomes 24. The next call takes the result as a point in the
  // child at 10,46 and gives 25,70.
  windows.ScreenToClient(parent, &point);
  EXPECT_EQ(point, (POINT{15, 24}));
  windows.ClientToScreen(child, &point);
  EXPECT_EQ(point, (POINT{25, 70}));

  // The parent moves up by 26, and the child's screen rectangle follows without a call for the
  // child.
  windows.SetWindowPos(parent, nullptr, 0, 0, 240, 294, SWP_NOZORDER);
  EXPECT_EQ(ScreenRect(child), (RECT{10, 20, 40, 60})) << "moved with its parent";
  // A move alone is no WM_SIZE; a new size is, with the client size.
  windows.MoveWindow(child, 0, 0, 30, 40, TRUE);
  EXPECT_TRUE(Received(child, WM_SIZE).empty());
  windows.MoveWindow(child, 0, 0, 50, 60, TRUE);
  ASSERT_EQ(Received(child, WM_SIZE).size(), 1u);
  EXPECT_EQ(Received(child, WM_SIZE)[0].lParam, MAKELPARAM(50, 60));

  RECT client;
  // The scroll bar's width comes off the client area as soon as the style is set, with the
  // window's size unchanged.
  windows.SetWindowLongW(parent, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_VSCROLL));
  windows.GetClientRect(parent, &client);
  EXPECT_EQ(client, (RECT{0, 0, 240 - windows.GetSystemMetrics(SM_CXVSCROLL), 294}));
}

TEST_F(WindowManagerTest, ScrollingMovesTheChildrenInTheScrolledArea) {
  HWND parent = TopLevel(u"Main");
  HWND top = Child(parent, 1, 0, 0, 100, 20);
  HWND low = Child(parent, 2, 0, 200, 100, 20);
  // In client coordinates the area starts at 100. The first child ends at 20 and stays put, while
  // the second at 200 lies inside and moves up to 170.
  RECT area{0, 100, 240, 268};
  EXPECT_EQ(
      windows.ScrollWindowEx(parent, 0, -30, &area, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN),
      SIMPLEREGION);
  EXPECT_EQ(ScreenRect(top).top, 26) << "outside the scrolled area";
  EXPECT_EQ(ScreenRect(low).top, 26 + 170);
  // A null rectangle scrolls the whole client area, so both children move down by 10: from 26 to
  // 36 and from 196 to 206.
  windows.ScrollWindowEx(parent, 0, 10, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
  EXPECT_EQ(ScreenRect(top).top, 36);
  EXPECT_EQ(ScreenRect(low).top, 206);
}

TEST_F(WindowManagerTest, WindowValuesVisibilityAndEnabling) {
  HWND parent = TopLevel(u"Main");
  HWND child = Child(parent, 7, 0, 0, 10, 10);
  // Setting a value returns the previous one, here the number 7 given at creation.
  EXPECT_EQ(windows.SetWindowLongW(child, GWL_ID, 8), 7);
  EXPECT_EQ(windows.GetDlgCtrlID(child), 8);
  // The value needs more than 32 bits, so a slot that kept just a LONG would lose its top.
  windows.SetWindowLongPtrW(child, GWL_USERDATA, LONG_PTR{0x123456789});
  EXPECT_EQ(windows.GetWindowLongPtrW(child, GWL_USERDATA), LONG_PTR{0x123456789});
  EXPECT_EQ(windows.GetWindowLongPtrW(child, DWLP_USER), 0) << "no dialog slots here";

  EXPECT_TRUE(windows.IsWindowVisible(child));
  // ShowWindow returns whether the window was visible before, not whether the call worked.
  EXPECT_TRUE(windows.ShowWindow(parent, SW_HIDE)) << "it was visible";
  EXPECT_FALSE(windows.IsWindowVisible(child)) << "its parent is hidden";
  EXPECT_FALSE(windows.ShowWindow(parent, SW_SHOW));

  // EnableWindow returns whether the window was disabled before: false the first time, true when
  // repeated. The repeated call changes nothing and sends no second WM_ENABLE.
  EXPECT_FALSE(windows.EnableWindow(child, FALSE)) << "it was enabled";
  EXPECT_TRUE(windows.EnableWindow(child, FALSE));
  EXPECT_FALSE(windows.IsWindowEnabled(child));
  EXPECT_EQ(Received(child, WM_ENABLE).size(), 1u) << "only a change is told";
  windows.EnableWindow(child, TRUE);
  EXPECT_TRUE(windows.IsWindowEnabled(child));
}

TEST_F(WindowManagerTest, DestroyingGoesOwnedWindowsFirstThenTheWindowThenItsChildren) {
  HWND owner = TopLevel(u"Owner");
  HWND owned = TopLevel(u"Owned", WS_POPUP | WS_VISIBLE, owner);
  HWND child = Child(owner, 1, 0, 0, 10, 10);
  HWND grandchild = Child(child, 2, 0, 0, 5, 5);
  EXPECT_EQ(windows.GetWindow(owned, GW_OWNER), owner);
  // Drops the messages of creation, so that just those of the destruction are looked at.
  recorded.clear();
  EXPECT_TRUE(windows.DestroyWindow(owner));
  std::vector<HWND> order;
  for (const Recorded& each : recorded) {
    if (each.message == WM_DESTROY) order.push_back(each.window);
  }
  // One call on the owner must end four windows. A parent hears WM_DESTROY before its children,
  // while an owned window goes before its owner.
  EXPECT_EQ(order, (std::vector<HWND>{owned, owner, child, grandchild}));
  for (HWND gone : {owner, owned, child, grandchild}) EXPECT_FALSE(windows.IsWindow(gone));
  EXPECT_FALSE(windows.DestroyWindow(owner));
  // A live window would answer kEcho with a thread number; 0 shows that the procedure was not
  // called.
  EXPECT_EQ(windows.SendMessageW(owner, kEcho, 0, 0), 0);
}

TEST_F(WindowManagerTest, FindWindowMatchesClassAndTitleWithoutRegardToCase) {
  HWND first = TopLevel(u"Corvane Notification");
  HWND second = TopLevel(u"Other");
  EXPECT_EQ(windows.FindWindowW(u"RECORDING", u"corvane notification"), first);
  EXPECT_EQ(windows.FindWindowW(nullptr, u"Other"), second);
  // Without a title any window of the class matches, and the search takes the one on top, which is
  // the one shown last.
  EXPECT_EQ(windows.FindWindowW(u"Recording", nullptr), second) << "the topmost";
  // Both given values must match. The title exists, but on a window of another class.
  EXPECT_EQ(windows.FindWindowW(u"Dialog", u"Other"), nullptr);
  windows.DestroyWindow(first);
  EXPECT_EQ(windows.FindWindowW(nullptr, u"Corvane Notification"), nullptr);
}

TEST_F(WindowManagerTest, FocusTellsTheWindowLosingItBeforeTheOneGainingIt) {
  HWND parent = TopLevel(u"Main");
  HWND first = Child(parent, 1, 0, 0, 10, 10);
  HWND second = Child(parent, 2, 0, 0, 10, 10);
  EXPECT_EQ(windows.SetFocus(first), nullptr);
  // Removes the messages of creation and of the first focus change, so exactly two may follow.
  recorded.clear();
  EXPECT_EQ(windows.SetFocus(second), first);
  EXPECT_EQ(windows.GetFocus(), second);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].window, first);
  EXPECT_EQ(recorded[0].message, WM_KILLFOCUS);
  // The window losing the focus is told in wParam which window gets it.
  EXPECT_EQ(recorded[0].wParam, reinterpret_cast<WPARAM>(second));
  EXPECT_EQ(recorded[1].window, second);
  EXPECT_EQ(recorded[1].message, WM_SETFOCUS);
  windows.DestroyWindow(second);
  EXPECT_EQ(windows.GetFocus(), nullptr) << "the focus goes with its window";
}

TEST_F(WindowManagerTest, ForegroundIsTheWindowLastShownAndPassesToTheOwner) {
  HWND main = TopLevel(u"Main");
  EXPECT_EQ(windows.GetForegroundWindow(), main);
  HWND other = TopLevel(u"Other");
  HWND owned = TopLevel(u"Owned", WS_POPUP | WS_VISIBLE, main);
  EXPECT_EQ(windows.GetForegroundWindow(), owned);
  EXPECT_EQ(windows.GetActiveWindow(), owned);
  windows.SetForegroundWindow(other);
  EXPECT_EQ(windows.GetForegroundWindow(), other);
  // The handle with its low bit set brings the window's owned window forward.
  auto withLowBit = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(main) | 1);
  EXPECT_TRUE(windows.SetForegroundWindow(withLowBit));
  // The plain handle would bring main forward. With the low bit set, the owned window comes to the
  // front instead.
  EXPECT_EQ(windows.GetForegroundWindow(), owned);
  windows.DestroyWindow(owned);
  // The foreground goes to the owner, though another visible window is there. When the owner is
  // hidden as well, that other window gets it.
  EXPECT_EQ(windows.GetForegroundWindow(), main);
  windows.ShowWindow(main, SW_HIDE);
  EXPECT_EQ(windows.GetForegroundWindow(), other);
}

TEST_F(WindowManagerTest, MessagesToAnotherThreadsWindowRunOnThatThread) {
  HWND window = nullptr;
  DWORD worker = 0;
  // The worker stores its thread number and window before it fulfils the promise, so both can be
  // read here once the wait is over.
  std::promise<void> created;
  // A window belongs to the thread that creates it, so the creation and the message loop have to
  // be on the worker.
  std::thread owner([&] {
    worker = device::CurrentThreadId();
    window = TopLevel(u"Worker");
    created.set_value();
    MSG message;
    // Waiting in GetMessageW is also what lets the worker answer messages sent from the test's
    // thread. WM_QUIT makes it return 0 and ends the loop.
    while (queues.GetMessageW(&message, nullptr, 0, 0) > 0) {
      queues.DispatchMessageW(&message);
    }
  });
  created.get_future().wait();
  EXPECT_EQ(windows.SendMessageW(window, kEcho, 0, 0), static_cast<LRESULT>(worker));
  EXPECT_FALSE(windows.SetFocus(window)) << "only the owner gives its windows the focus";
  EXPECT_TRUE(queues.PostMessageW(window, kEcho, 5, 0));
  EXPECT_TRUE(queues.PostMessageW(window, WM_CLOSE, 0, 0));
  // Posted messages are handled in order, so once WM_CLOSE has destroyed the window the echo
  // before it has been handled too.
  EXPECT_TRUE(WaitUntil([&] { return !windows.IsWindow(window); }));
  // Destroying the window does not end the loop, because the procedure posts no WM_QUIT. Without
  // this message the join would wait for ever.
  queues.PostThreadMessageW(worker, WM_QUIT, 0, 0);
  owner.join();
  std::vector<Recorded> posted = Received(window, kEcho);
  // One echo was sent and one was posted; the sent one came first with wParam 0.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].wParam, 5u) << "the posted message came through the worker's loop";
}

}  // namespace
}  // namespace corv::test
