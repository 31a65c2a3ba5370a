// ButtonControl: the "button" class: push buttons and check boxes. The action key
// (or BM_CLICK) clicks it: an automatic check box turns its check mark over, and
// every button tells its parent BN_CLICKED.
#pragma once

#include "device/system/window/controls/Control.h"
#include "platform/WindowDialogs.h"

namespace corv::device {

class ButtonControl final : public Control {
 public:
  using Control::Control;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool Checked() const override { return check == BST_CHECKED; }
  bool TakesFocus() const override { return true; }

 private:
  void Click();

  WPARAM check = BST_UNCHECKED;
};

}  // namespace corv::device
