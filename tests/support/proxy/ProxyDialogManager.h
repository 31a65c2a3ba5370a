// ProxyDialogManager: a DialogManager that forwards every call to an inner one. A test that fails
// one call derives from it and overrides that call alone.
#pragma once

#include "platform/WindowDialogs.h"

namespace corv::test {

// Arguments and results pass through unchanged, so code given this proxy behaves as with the inner
// manager, apart from the calls a derived class replaces.
class ProxyDialogManager : public DialogManager {
 public:
  // Only a reference is kept: inner must outlive the proxy.
  explicit ProxyDialogManager(DialogManager& inner) : inner(inner) {}

  // Calls the inner manager makes on itself while the dialog runs do not come back through the
  // proxy, so an override sees only calls made on the proxy.
  INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                          LPARAM initParam) override {
    return inner.DialogBoxParamW(instance, templateName, owner, dialogProc, initParam);
  }
  BOOL EndDialog(HWND dialog, INT_PTR result) override { return inner.EndDialog(dialog, result); }
  BOOL IsDialogMessageW(HWND dialog, MSG* message) override {
    return inner.IsDialogMessageW(dialog, message);
  }
  LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
    return inner.DefDlgProcW(dialog, message, wParam, lParam);
  }
  HWND GetDlgItem(HWND dialog, int controlId) override {
    return inner.GetDlgItem(dialog, controlId);
  }
  // Forwarded whole, not by way of GetDlgItem here: a test that makes GetDlgItem fail leaves this
  // call working.
  LRESULT SendDlgItemMessageW(HWND dialog, int controlId, UINT message, WPARAM wParam,
                              LPARAM lParam) override {
    return inner.SendDlgItemMessageW(dialog, controlId, message, wParam, lParam);
  }
  BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text) override {
    return inner.SetDlgItemTextW(dialog, controlId, text);
  }
  // An override that fakes failure with 0 looks the same as an empty text.
  UINT GetDlgItemTextW(HWND dialog, int controlId, LPWSTR text, int maxCount) override {
    return inner.GetDlgItemTextW(dialog, controlId, text, maxCount);
  }
  BOOL CheckDlgButton(HWND dialog, int controlId, UINT check) override {
    return inner.CheckDlgButton(dialog, controlId, check);
  }
  UINT IsDlgButtonChecked(HWND dialog, int controlId) override {
    return inner.IsDlgButtonChecked(dialog, controlId);
  }
  BOOL MapDialogRect(HWND dialog, RECT* rect) override { return inner.MapDialogRect(dialog, rect); }
  BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) override {
    return inner.InitCommonControlsEx(classes);
  }

 protected:
  // Protected so that an override can still forward, for example to fail the second call only.
  DialogManager& inner;
};

}  // namespace corv::test
