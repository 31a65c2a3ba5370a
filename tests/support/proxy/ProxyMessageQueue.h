// ProxyMessageQueue: a MessageQueue that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/MessageQueue.h"

namespace corv::test {

// Lets a test intervene in a message loop while the queues themselves stay in the inner object.
// Posting, reading and timers all end up there, so messages posted through the proxy and directly
// to the inner queue share one order.
class ProxyMessageQueue : public MessageQueue {
 public:
  // Stores a reference only; the inner queue has to live longer than the proxy.
  explicit ProxyMessageQueue(MessageQueue& inner) : inner(inner) {}

  // Despite its BOOL type the result has three outcomes: positive for a message, 0 for WM_QUIT and
  // -1 for an error. It must be passed on without turning it into true or false.
  BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) override {
    return inner.GetMessageW(message, window, filterMin, filterMax);
  }
  BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                    UINT removeFlags) override {
    return inner.PeekMessageW(message, window, filterMin, filterMax, removeFlags);
  }
  BOOL TranslateMessage(const MSG* message) override { return inner.TranslateMessage(message); }
  LRESULT DispatchMessageW(const MSG* message) override { return inner.DispatchMessageW(message); }
  BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) override {
    return inner.PostThreadMessageW(threadId, message, wParam, lParam);
  }
  BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    return inner.PostMessageW(window, message, wParam, lParam);
  }
  void PostQuitMessage(int exitCode) override { inner.PostQuitMessage(exitCode); }
  UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC proc) override {
    return inner.SetTimer(window, timerId, elapse, proc);
  }
  BOOL KillTimer(HWND window, UINT_PTR timerId) override {
    return inner.KillTimer(window, timerId);
  }

 protected:
  MessageQueue& inner;
};

}  // namespace corv::test
