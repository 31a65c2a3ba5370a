// The window manager contract: windows and their classes, styles, texts, rectangles,
// parent and child order, focus and activation, and sending messages to window
// procedures; the screen's metrics and work area. Every window belongs to the thread
// that created it; a message sent to a window of that thread calls its procedure
// directly, one sent from another thread waits until the owning thread has handled
// it. Posting and timers are the message queue's (MessageQueue.h).
#pragma once

#include "platform/WindowTypes.h"

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
};

// What WM_CREATE carries in lParam.
struct CREATESTRUCTW {
  LPVOID lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

// Extended window styles; WS_EX_ABOVESTARTUP keeps a window above the phone's
// start-up screens.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_ABOVESTARTUP = 0x20000000;

// GetWindowLongW / SetWindowLongW indexes, and the slots of a dialog window.
// DWL_MSGRESULT is the result a dialog procedure gives for a message it handled.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int GWLP_WNDPROC = GWL_WNDPROC;
inline constexpr int GWLP_ID = GWL_ID;
inline constexpr int GWLP_USERDATA = GWL_USERDATA;
inline constexpr int DWL_MSGRESULT = 0;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// SetWindowPos flags and insertion places.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND HwndPlace(std::intptr_t value) { return reinterpret_cast<HWND>(value); }
#define HWND_TOP (::HwndPlace(0))
#define HWND_BOTTOM (::HwndPlace(1))

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// GetSystemMetrics and SystemParametersInfoW.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;

// ScrollWindowEx flags and results.
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

// Last errors of the window calls.
inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr LONG ERROR_INVALID_INDEX = 1413;

namespace corv {

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  // Registers a window class of the process; 0 with ERROR_CLASS_ALREADY_EXISTS for a
  // name in use. Class names compare without regard to case.
  virtual ATOM RegisterClassW(const WNDCLASSW* windowClass) = 0;
  // Creates a window of a registered or built-in class, owned by the calling thread.
  // For a child, menu carries its control identifier; for a top-level window, parent
  // names its owner. The class's procedure gets WM_CREATE; -1 from it fails creation.
  virtual HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                               int x, int y, int width, int height, HWND parent, HMENU menu,
                               HINSTANCE instance, LPVOID parameter) = 0;
  // Destroys the window, its owned windows and its children; each gets WM_DESTROY.
  virtual BOOL DestroyWindow(HWND window) = 0;
  virtual BOOL IsWindow(HWND window) = 0;

  // Calls the window's procedure and gives its result; 0 for a window that does not
  // exist (ERROR_INVALID_WINDOW_HANDLE).
  virtual LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The default handling of a message: texts, fonts, closing.
  virtual LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // The window in the given relation: the first child (GW_CHILD), the next or
  // previous sibling in child order, the first or last sibling, the owner.
  virtual HWND GetWindow(HWND window, UINT relation) = 0;
  // A child's parent, a top-level window's owner.
  virtual HWND GetParent(HWND window) = 0;
  // Copies the class name; gives its length, 0 on failure.
  virtual int GetClassNameW(HWND window, LPWSTR className, int maxCount) = 0;
  // Copies the window text (WM_GETTEXT) into a buffer of maxCount characters with its
  // NUL; gives the characters copied.
  virtual int GetWindowTextW(HWND window, LPWSTR text, int maxCount) = 0;
  virtual int GetWindowTextLengthW(HWND window) = 0;
  virtual BOOL SetWindowTextW(HWND window, LPCWSTR text) = 0;
  // A child's control identifier.
  virtual int GetDlgCtrlID(HWND window) = 0;

  // The window's rectangle in screen pixels; the client rectangle, whose origin is
  // 0,0 and which leaves out the vertical scroll bar of a WS_VSCROLL window.
  virtual BOOL GetWindowRect(HWND window, RECT* rect) = 0;
  virtual BOOL GetClientRect(HWND window, RECT* rect) = 0;
  virtual BOOL ScreenToClient(HWND window, POINT* point) = 0;
  virtual BOOL ClientToScreen(HWND window, POINT* point) = 0;
  // Moves, sizes and reorders a window; x and y are in the parent's client
  // coordinates for a child. A window whose size is set gets WM_SIZE.
  virtual BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                            UINT flags) = 0;
  virtual BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) = 0;
  // Moves the child windows inside scrollRect (every child when null) by dx, dy with
  // SW_SCROLLCHILDREN; gives SIMPLEREGION, NULLREGION or RGN_ERROR.
  virtual int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scrollRect,
                             const RECT* clipRect, HRGN update, RECT* updateRect, UINT flags) = 0;

  // The style, extended style, identifier, user data and dialog slots (DWLP_*); the
  // Ptr forms keep pointer-sized values whole.
  virtual LONG GetWindowLongW(HWND window, int index) = 0;
  virtual LONG SetWindowLongW(HWND window, int index, LONG value) = 0;
  virtual LONG_PTR GetWindowLongPtrW(HWND window, int index) = 0;
  virtual LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) = 0;

  // Shows or hides; gives whether the window was visible before.
  virtual BOOL ShowWindow(HWND window, int command) = 0;
  virtual BOOL IsWindowVisible(HWND window) = 0;
  // Enables or disables; gives whether the window was disabled before.
  virtual BOOL EnableWindow(HWND window, BOOL enable) = 0;
  virtual BOOL IsWindowEnabled(HWND window) = 0;

  // The calling thread's focus window; SetFocus gives the previous one. The window
  // losing the focus gets WM_KILLFOCUS, the one gaining it WM_SETFOCUS.
  virtual HWND GetFocus() = 0;
  virtual HWND SetFocus(HWND window) = 0;
  // The calling thread's active top-level window.
  virtual HWND GetActiveWindow() = 0;
  // The top-level window that takes the phone's keys. A handle with its low bit set
  // brings the window's most recent enabled owned window forward instead.
  virtual HWND GetForegroundWindow() = 0;
  virtual BOOL SetForegroundWindow(HWND window) = 0;
  // Puts a window on top of its siblings (top-level windows among top-level ones).
  virtual BOOL BringWindowToTop(HWND window) = 0;
  // The first top-level window, in z-order, whose class and text match; a null
  // class or text matches any.
  virtual HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) = 0;

  // The screen's metrics (SM_*) and SystemParametersInfoW(SPI_GETWORKAREA) for the
  // work area, in screen pixels, between the title bar and the soft-key bar.
  virtual int GetSystemMetrics(int index) = 0;
  virtual BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) = 0;
};

}  // namespace corv
