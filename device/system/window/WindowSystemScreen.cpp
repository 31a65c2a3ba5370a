// The window system's pictures of the screen, and keys pressed until they are
// handled.
#include <algorithm>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/screen/TextEngine.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/SceneCapture.h"
#include "device/system/window/ThreadCall.h"
#include "device/system/window/WindowSystem.h"

namespace corv::device {
namespace {

// How many times a thread is looked at for what a key left it to do: a key leads
// to a handful of messages, a thread that keeps posting to itself is not waited for.
constexpr int kSettleRounds = 50;

}  // namespace

std::optional<ScreenImage> WindowSystem::Draw(HWND topLevel) {
  DWORD thread = windows->ThreadOf(topLevel);
  if (thread == 0) return std::nullopt;
  std::function<std::optional<WindowScene>()> capture = [this, topLevel] {
    return CaptureWindow(services, topLevel);
  };
  std::optional<std::optional<WindowScene>> scene =
      CallOnThread(queues, thread, std::move(capture), kWindowPatience);
  if (!scene || !*scene) return std::nullopt;
  ScreenScene screen;
  screen.windows.push_back(std::move(**scene));
  return ImageOfScene(*text, screen);
}

ScreenImage WindowSystem::DrawScreen() {
  HWND foreground = nullptr;
  std::vector<TopLevelWindow> tops = windows->TopLevelWindows(&foreground);
  // Bottom first, the foreground window in front of the others.
  std::reverse(tops.begin(), tops.end());
  std::stable_partition(tops.begin(), tops.end(),
                        [&](const TopLevelWindow& top) { return top.window != foreground; });
  ScreenScene screen;
  for (const TopLevelWindow& top : tops) {
    if (!top.shown || !top.activatable) continue;
    HWND window = top.window;
    std::function<std::optional<WindowScene>()> capture = [this, window] {
      return CaptureWindow(services, window);
    };
    std::optional<std::optional<WindowScene>> scene =
        CallOnThread(queues, top.thread, std::move(capture), kWindowPatience);
    if (scene && *scene) screen.windows.push_back(std::move(**scene));
  }
  return ImageOfScene(*text, screen);
}

bool WindowSystem::PressKey(const KeyPress& key) {
  DWORD thread = windows->ThreadOf(windows->GetForegroundWindow());
  if (!SendKey(key)) return false;
  Settle(thread);
  DWORD after = windows->ThreadOf(windows->GetForegroundWindow());
  if (after != 0 && after != thread) Settle(after);
  return true;
}

void WindowSystem::Settle(DWORD threadId) {
  for (int round = 0; round < kSettleRounds; ++round) {
    // Runs after what is queued now; the thread is done when nothing but its timers
    // (and a quit, which ends its loop) is left.
    std::function<bool()> idle = [this] {
      MSG waiting;
      BOOL queued = queues.PeekMessageW(&waiting, nullptr, WM_TIMER + 1, WM_TIMER - 1, PM_NOREMOVE);
      return queued == FALSE || waiting.message == WM_QUIT;
    };
    std::optional<bool> done = CallOnThread(queues, threadId, std::move(idle), kWindowPatience);
    if (!done || *done) return;
  }
}

}  // namespace corv::device
