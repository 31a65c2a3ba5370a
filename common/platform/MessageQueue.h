// The thread message queue contract: every thread has a queue of its own, GUI or
// not; the service's worker pumps one. Messages for a window are dispatched to its
// window procedure by the window system; thread messages with a timer procedure run
// it; other thread messages are only returned to the caller.
#pragma once

#include "platform/Types.h"

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

namespace corv {

class MessageQueue {
 public:
  virtual ~MessageQueue() = default;

  // Waits for the next message of the calling thread's queue that matches the filter
  // (window, or null for all; message range, or 0..0 for all). Gives 0 for WM_QUIT,
  // -1 on failure, otherwise nonzero.
  virtual BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) = 0;
  // Like GetMessageW without waiting; FALSE when no message matches.
  virtual BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                            UINT removeFlags) = 0;
  virtual BOOL TranslateMessage(const MSG* message) = 0;
  virtual LRESULT DispatchMessageW(const MSG* message) = 0;
  // Queues a message for a thread; FALSE with ERROR_INVALID_THREAD_ID when the thread
  // has no queue (it has ended).
  virtual BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Queues a message for a window; a null window posts to the calling thread.
  virtual BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // A timer that posts WM_TIMER to the window (or to the calling thread when the
  // window is null) every elapse milliseconds of real time.
  virtual UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC proc) = 0;
  virtual BOOL KillTimer(HWND window, UINT_PTR timerId) = 0;
};

}  // namespace corv
