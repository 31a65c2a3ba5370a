// UpDownControl: the "msctls_updown32" class: the arrows of a spinner, joined to its
// buddy (UDM_SETBUDDY, or the previous sibling with UDS_AUTOBUDDY). Aligned
// (UDS_ALIGNRIGHT or UDS_ALIGNLEFT), it sits over that edge of its buddy, as high as
// the buddy, each time it is joined; the buddy keeps its size. The buddy list box
// turns itself; the up-down control only says that it is joined and whether it
// wraps around.
#pragma once

#include <memory>

#include "device/system/window/controls/Control.h"

namespace corv::device {

class UpDownControl final : public Control {
 public:
  using Control::Control;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  HWND Buddy() const { return buddy; }
  bool Wraps();
  // The up-down control among the window's siblings whose buddy it is; null when
  // there is none.
  static std::shared_ptr<UpDownControl> JoinedTo(WindowServices& services, HWND buddy);

 private:
  HWND Join(HWND next);

  HWND buddy = nullptr;
};

}  // namespace corv::device
