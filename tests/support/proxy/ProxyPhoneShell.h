// ProxyPhoneShell: a PhoneShell that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/WindowShell.h"

namespace corv::test {

class ProxyPhoneShell : public PhoneShell {
 public:
  explicit ProxyPhoneShell(PhoneShell& inner) : inner(inner) {}

  BOOL SHInitDialog(SHINITDLGINFO* info) override { return inner.SHInitDialog(info); }
  BOOL SHCreateMenuBar(SHMENUBARINFO* info) override { return inner.SHCreateMenuBar(info); }
  HWND SHFindMenuBar(HWND window) override { return inner.SHFindMenuBar(window); }
  void SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
    inner.SHSendBackToFocusWindow(message, wParam, lParam);
  }
  int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) override {
    return inner.MessageBoxW(owner, text, caption, type);
  }

 protected:
  PhoneShell& inner;
};

}  // namespace corv::test
