// The window manager's rectangles, moves and scrolling, and the screen's metrics.
#include <algorithm>

#include "device/system/kernel/LastError.h"
#include "device/system/screen/Screen.h"
#include "device/system/window/DeviceWindowManager.h"

namespace corv::device {
namespace {

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

// The client size of a window: its own size without the scroll bars it shows.
SIZE ClientSize(const WindowRecord& record) {
  // A vertical bar takes from the width and a horizontal one from the height. A window smaller
  // than its bar gets a client size of 0, never a negative one.
  LONG width =
      Width(record.rect) - ((record.style & WS_VSCROLL) != 0 ? screen::kScrollBarWidth : 0);
  LONG height =
      Height(record.rect) - ((record.style & WS_HSCROLL) != 0 ? screen::kScrollBarWidth : 0);
  return SIZE{std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

// Rectangles that only touch do not intersect: with a ending at 10 and b starting at 10, the test
// 10 < 10 fails.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

BOOL DeviceWindowManager::GetWindowRect(HWND window, RECT* rect) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr || rect == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A child's rectangle is relative to its parent's client area, so the parent's origin is added:
  // an origin of (0, 20) and a child at (5, 10) give (5, 30). A top-level window has no parent and
  // its rectangle is in screen coordinates already.
  POINT origin = tree.ClientOrigin(record->parent);
  *rect = RECT{origin.x + record->rect.left, origin.y + record->rect.top,
               origin.x + record->rect.right, origin.y + record->rect.bottom};
  return TRUE;
}

BOOL DeviceWindowManager::GetClientRect(HWND window, RECT* rect) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr || rect == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SIZE size = ClientSize(*record);
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL DeviceWindowManager::ScreenToClient(HWND window, POINT* point) {
  auto lock = tree.Lock();
  if (tree.Find(window) == nullptr || point == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // With the client origin at (10, 30), the screen point (50, 80) becomes (40, 50); ClientToScreen
  // adds the same origin back.
  POINT origin = tree.ClientOrigin(window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL DeviceWindowManager::ClientToScreen(HWND window, POINT* point) {
  auto lock = tree.Lock();
  if (tree.Find(window) == nullptr || point == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT origin = tree.ClientOrigin(window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

// Rectangle, order and visibility change together under the lock. What the later steps need is
// copied into locals, because the record must not be used once the lock is gone and the messages
// may change the window.
BOOL DeviceWindowManager::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width,
                                       int height, UINT flags) {
  bool sizeChanged = false;
  bool topLevel = false;
  bool shown = false;
  bool hidden = false;
  SIZE clientSize;
  {
    auto lock = tree.Lock();
    WindowRecord* record = tree.Find(window);
    if (record == nullptr) {
      SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT rect = record->rect;
    if ((flags & SWP_NOMOVE) == 0) {
      // A move keeps the size: (10, 10, 60, 40) moved to (0, 5) becomes (0, 5, 50, 35). It comes
      // before the resizing, which measures from the new left and top.
      rect = RECT{x, y, x + Width(rect), y + Height(rect)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
      // A negative width or height counts as 0, so the right and bottom edges never lie before the
      // left and top.
      rect.right = rect.left + std::max(width, 0);
      rect.bottom = rect.top + std::max(height, 0);
    }
    sizeChanged = Width(rect) != Width(record->rect) || Height(rect) != Height(record->rect);
    record->rect = rect;
    if ((flags & SWP_NOZORDER) == 0) {
      // HWND_TOP is the null handle, so a null insertAfter means the front unless SWP_NOZORDER is
      // given, as MoveWindow does.
      if (insertAfter == HWND_TOP) {
        tree.PlaceFirst(window);
      } else if (insertAfter == HWND_BOTTOM) {
        tree.PlaceLast(window);
      } else {
        tree.PlaceAfter(window, insertAfter);
      }
    }
    bool wasVisible = (record->style & WS_VISIBLE) != 0;
    if ((flags & SWP_SHOWWINDOW) != 0) record->style |= WS_VISIBLE;
    // Hiding is applied after showing, so it wins when both flags are given. The two results below
    // compare the state before with the final one and cannot both be true.
    if ((flags & SWP_HIDEWINDOW) != 0) record->style &= ~WS_VISIBLE;
    shown = !wasVisible && (record->style & WS_VISIBLE) != 0;
    hidden = wasVisible && (record->style & WS_VISIBLE) == 0;
    topLevel = record->parent == nullptr;
    // Taken after the rectangle has changed, so that WM_SIZE reports the new client size.
    clientSize = ClientSize(*record);
  }
  // Only a window that becomes shown by this call is activated; one that was visible already is
  // not, even without SWP_NOACTIVATE.
  if (topLevel && shown && (flags & SWP_NOACTIVATE) == 0) {
    Activate(window);
  } else if (topLevel && shown) {
    NotifyTopLevels(false);
  }
  if (topLevel && hidden) PassForeground(window);
  if (sizeChanged) {
    // The message carries the client size, without scroll bars, with the width in the low word and
    // the height in the high word. A move alone sends nothing.
    SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(clientSize.cx), static_cast<WORD>(clientSize.cy)));
  }
  return TRUE;
}

BOOL DeviceWindowManager::MoveWindow(HWND window, int x, int y, int width, int height,
                                     BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Scrolling here moves the rectangles of the direct children, and only when SW_SCROLLCHILDREN is
// given. Their own children are placed relative to them and so follow without being touched.
int DeviceWindowManager::ScrollWindowEx(HWND window, int dx, int dy, const RECT* scrollRect,
                                        const RECT*, HRGN, RECT* updateRect, UINT flags) {
  auto lock = tree.Lock();
  WindowRecord* record = tree.Find(window);
  if (record == nullptr) {
    SetThreadLastError(ERROR_INVALID_WINDOW_HANDLE);
    return RGN_ERROR;
  }
  SIZE size = ClientSize(*record);
  RECT area = scrollRect != nullptr ? *scrollRect : RECT{0, 0, size.cx, size.cy};
  if ((flags & SW_SCROLLCHILDREN) != 0) {
    for (HWND child : record->children) {
      WindowRecord* moved = tree.Find(child);
      // Without a scrollRect even children outside the client area move; a control scrolled out of
      // view could not come back otherwise. With one, only the children that overlap it move.
      if (scrollRect != nullptr && !Intersects(moved->rect, area)) continue;
      moved->rect = RECT{moved->rect.left + dx, moved->rect.top + dy, moved->rect.right + dx,
                         moved->rect.bottom + dy};
    }
  }
  // The whole scrolled area is reported as needing an update, not just the strip that the scroll
  // uncovers.
  if (updateRect != nullptr) *updateRect = area;
  return dx == 0 && dy == 0 ? NULLREGION : SIMPLEREGION;
}

int DeviceWindowManager::GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return screen::kWidth;
    case SM_CYSCREEN:
      return screen::kHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return screen::kScrollBarWidth;
    case SM_CYCAPTION:
      return screen::kTitleBarHeight;
    default:
      // A metric that is not listed reads as 0, and no error is set.
      return 0;
  }
}

BOOL DeviceWindowManager::SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT) {
  if (action != SPI_GETWORKAREA || pvParam == nullptr) {
    SetThreadLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(pvParam) = screen::kWorkArea;
  return TRUE;
}

}  // namespace corv::device
