// StaticControl: the "static" class: a label (left, centred or right-aligned text) or
// a picture (SS_BITMAP). A picture from a dialog template is loaded by the dialog
// manager and owned by the control, which deletes it when it goes; one set with
// STM_SETIMAGE stays the program's. A picture sizes the control to the bitmap
// unless SS_REALSIZECONTROL or SS_CENTERIMAGE keeps the control's own size.
#pragma once

#include "device/system/window/controls/Control.h"

namespace corv::device {

class StaticControl final : public Control {
 public:
  using Control::Control;
  ~StaticControl() override;

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Shows a bitmap that the control owns from now on.
  void AdoptImage(HBITMAP bitmap);
  HBITMAP Image() const { return image; }

 private:
  HBITMAP SetImage(HBITMAP bitmap);

  HBITMAP image = nullptr;
  bool ownsImage = false;
};

}  // namespace corv::device
