// The window manager's visibility, enabling, focus, activation and foreground, and
// the search for top-level windows.
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/kernel/LastError.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/ThreadCall.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// The platform sets a handle's lowest bit to ask for the window's most recent owned
// window.
constexpr std::uintptr_t kOwnedWindowBit = 1;

// This reads the window's own style bit alone, so a child can count as shown while its parent is
// hidden; IsWindowVisible is the one that looks at the parents.
bool Shown(const WindowRecord& record) { return (record.style & WS_VISIBLE) != 0; }

}  // namespace

// The style bit changes under the lock, and messages and activation follow once it is released, so
// the lock is not held here while a window's procedure runs. The result is the earlier visibility
// and not success: hiding a shown window gives TRUE, showing a hidden one gives FALSE.
BOOL DeviceWindowManager::ShowWindow(HWND window, int command) {
  bool wasVisible = false;
  bool topLevel = false;
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(window);
    if (record == nullptr) {
      SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = Shown(*record);
    if (command == SW_HIDE) {
      record->style &= ~WS_VISIBLE;
    } else {
      record->style |= WS_VISIBLE;
    }
    topLevel = record->parent == nullptr;
  }
  bool show = command != SW_HIDE;
  // Only a real change sends WM_SHOWWINDOW. Showing a window that is already shown still reaches
  // Activate below and so can bring it forward.
  if (wasVisible != show) SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (topLevel && show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
    // A window that was hidden counts as having come forward even if it already held the
    // foreground; one that was shown counts only if the foreground changes.
    Activate(window, !wasVisible);
  } else if (topLevel && wasVisible != show) {
    NotifyTopLevels(false);
  }
  if (topLevel && !show && wasVisible) PassForeground(window);
  return wasVisible ? TRUE : FALSE;
}

// One hidden ancestor makes the window invisible. The walk ends when a top-level window's null
// parent finds no record.
BOOL DeviceWindowManager::IsWindowVisible(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) return FALSE;
  for (; record != nullptr; record = tree.Find(record->parent)) {
    if (!Shown(*record)) return FALSE;
  }
  return TRUE;
}

BOOL DeviceWindowManager::EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled = false;
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(window);
    if (record == nullptr) {
      SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (record->style & WS_DISABLED) != 0;
    if (enable) {
      record->style &= ~WS_DISABLED;
    } else {
      record->style |= WS_DISABLED;
    }
  }
  // The state has changed exactly when the old disabled flag equals the new enabled one: a
  // disabled window (true) being enabled (true) gets WM_ENABLE, while an enabled one (false) being
  // enabled again (true) gets nothing.
  if (wasDisabled == (enable != 0)) SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL DeviceWindowManager::IsWindowEnabled(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  return record != nullptr && (record->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

HWND DeviceWindowManager::GetFocus() {
  auto lock = tree.Lock();
  return tree.Focus(CurrentThreadId());
}

// Focus is kept per thread, and this reads that of the window's owner, which may not be the
// calling thread; GetFocus reads the caller's.
HWND DeviceWindowManager::FocusOfThreadOf(HWND window) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  return record == nullptr ? nullptr : tree.Focus(record->threadId);
}

// The new focus is stored first, then the loser is told and then the gainer, so a handler that
// asks for the focus already sees the new one. A null window takes the focus away. Null comes back
// both on failure and when nothing had the focus before.
HWND DeviceWindowManager::SetFocus(HWND window) {
  DWORD thread = CurrentThreadId();
  HWND previous = nullptr;
  HWND topLevel = nullptr;
  bool topLevelShown = false;
  {
    auto lock = tree.Lock();
    if (window != nullptr) {
      WindowRecord* record = tree.Find(window);
      if (record == nullptr) {
        SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Only the thread that owns a window can give it its focus.
      if (record->threadId != thread) {
        SetThreadLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      topLevel = tree.TopLevelOf(window);
      topLevelShown = Shown(*tree.Find(topLevel));
    }
    previous = tree.Focus(thread);
    // Giving the focus to the window that has it sends no messages and does not activate its
    // top-level window.
    if (previous == window) return previous;
    tree.SetFocus(thread, window);
  }
  // The stored handle can belong to a window that is gone by now, hence the IsWindow test.
  if (previous != nullptr && IsWindow(previous)) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  }
  if (window != nullptr) {
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    // A window can receive the focus while its top-level window is still hidden; that must not
    // bring the hidden window to the foreground.
    if (topLevelShown) Activate(topLevel, false);
  }
  return previous;
}

HWND DeviceWindowManager::GetActiveWindow() {
  auto lock = tree.Lock();
  return tree.Active(CurrentThreadId());
}

HWND DeviceWindowManager::GetForegroundWindow() {
  auto lock = tree.Lock();
  return tree.Foreground();
}

BOOL DeviceWindowManager::SetForegroundWindow(HWND window) {
  // This test comes before the lowest bit is stripped, so the other process gets the handle as the
  // caller gave it.
  if (RemoteWindows* remote = remoteWindows; remote != nullptr && IsOtherProcessHandle(window)) {
    if (remote->SetForeground(window)) return TRUE;
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto bits = reinterpret_cast<std::uintptr_t>(window);
  // For example, 0x1001 asks for the owned window of 0x1000, and 0x1000 itself passes through
  // unchanged.
  bool ownedWindow = (bits & kOwnedWindowBit) != 0;
  window = reinterpret_cast<HWND>(bits & ~kOwnedWindowBit);
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(tree.TopLevelOf(window));
    if (record == nullptr) {
      SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A child's handle stands for its top-level window from here on.
    window = record->handle;
  }
  // The most recent owned window is the topmost shown one, followed down its own
  // owned windows: a modal dialog over the window, and a message box over that.
  for (bool found = ownedWindow; found;) {
    // Each pass goes one level down and the loop stops at the first level where no owned window
    // qualifies. With a window owning a dialog that owns a message box, the first pass picks the
    // dialog, the second the box, and the third finds nothing and leaves the box chosen.
    found = false;
    for (HWND owned : OwnedWindows(window)) {
      std::optional<WindowRecord> record = Snapshot(owned);
      if (record && Shown(*record) && record->activatable && !record->destroying) {
        window = owned;
        found = true;
        break;
      }
    }
  }
  Activate(window);
  // The window learns that it was brought forward, as a running program's window
  // does when a second start of the program hands over to it.
  queues.PostMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  return TRUE;
}

// This asks the tree for a new order only; unlike Activate it sets neither the foreground nor the
// active window and notifies nobody.
BOOL DeviceWindowManager::BringWindowToTop(HWND window) {
  auto lock = tree.Lock();
  if (tree.Find(window) == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  tree.PlaceFirst(window);
  return TRUE;
}

// A null class or window name matches anything, and the first match in the tree's order wins. The
// lock is released before the other processes are asked.
HWND DeviceWindowManager::FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  HWND local = nullptr;
  {
    auto lock = tree.Lock();
    for (HWND window : tree.TopLevels()) {
      WindowRecord* record = tree.Find(window);
      // A window that is going, or that a thread which ended left behind, is not found.
      if (record->destroying || !queues.HasQueue(record->threadId)) continue;
      if (className != nullptr && !EqualsIgnoreCase(record->className, WideView(className))) {
        continue;
      }
      if (windowName != nullptr && !EqualsIgnoreCase(record->text, WideView(windowName))) {
        continue;
      }
      local = window;
      break;
    }
  }
  RemoteWindows* remote = remoteWindows;
  if (remote == nullptr) return local;
  // The process that came forward last is in front of the others.
  std::optional<RemoteWindows::Found> found = remote->Find(className, windowName);
  // With an own order of 3, a window found at order 5 replaces the local match and one at order 2
  // does not.
  if (found && (local == nullptr || found->order > remote->OwnOrder())) return found->window;
  return local;
}

// A child, a window that is not activatable or one being destroyed is ignored without an error.
// Order, foreground and active window change under one lock, so no other holder of the lock sees
// them half changed.
void DeviceWindowManager::Activate(HWND window, bool explicitly) {
  bool cameForward = false;
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(window);
    if (record == nullptr || record->parent != nullptr || !record->activatable ||
        record->destroying) {
      return;
    }
    // This has to be worked out before SetForeground below, after which the comparison could no
    // longer tell a change.
    cameForward = explicitly || tree.Foreground() != window;
    tree.PlaceFirst(window);
    tree.SetForeground(window);
    tree.SetActive(record->threadId, window);
  }
  NotifyTopLevels(cameForward);
}

void DeviceWindowManager::PassForeground(HWND leaving) {
  {
    auto lock = tree.Lock();
    PassForegroundLocked(leaving);
  }
  NotifyTopLevels(false);
}

// The caller holds the lock and sees to any notification; PassForeground does both.
void DeviceWindowManager::PassForegroundLocked(HWND leaving) {
  // When some other window holds the foreground, the leaving one has nothing to pass on. An empty
  // foreground goes on to the search.
  if (tree.Foreground() != nullptr && tree.Foreground() != leaving) return;
  auto takes = [&](HWND window) {
    WindowRecord* record = tree.Find(window);
    return record != nullptr && window != leaving && record->parent == nullptr && Shown(*record) &&
           record->activatable && !record->destroying;
  };
  HWND next = nullptr;
  // The owner is tried first, so a closing dialog gives way to the window it belongs to even when
  // another window is further forward. Otherwise the first suitable window in the tree's order
  // takes over.
  if (WindowRecord* record = tree.Find(leaving); record != nullptr && takes(record->owner)) {
    next = record->owner;
  }
  for (HWND window : tree.TopLevels()) {
    if (next == nullptr && takes(window)) next = window;
  }
  // With no suitable window, next is null: the foreground becomes empty and no active window is
  // set.
  tree.SetForeground(next);
  if (WindowRecord* record = tree.Find(next); record != nullptr) {
    tree.SetActive(record->threadId, next);
  }
}

}  // namespace corv::device
