/*
 * Holds one bitmap handle together with a flag telling whether the control must delete it. Both
 * ways of setting a picture go through SetImage, which swaps the handle and may resize the window
 * but never deletes; its callers settle the ownership.
 */
#include "device/system/window/controls/StaticControl.h"

#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DeviceWindowManager.h"
#include "platform/WindowDialogs.h"

namespace corv::device {

StaticControl::~StaticControl() {
  if (ownsImage) services.gdi.DeleteObject(image);
}

void StaticControl::AdoptImage(HBITMAP bitmap) {
  HBITMAP previous = SetImage(bitmap);
  // The flag still describes the previous bitmap here, so it must be read before it is set for the
  // new one.
  if (ownsImage && previous != nullptr) services.gdi.DeleteObject(previous);
  ownsImage = bitmap != nullptr;
}

HBITMAP StaticControl::SetImage(HBITMAP bitmap) {
  HBITMAP previous = image;
  image = bitmap;
  DWORD style = Style();
  std::optional<BitmapResource> pixels = services.gdi.BitmapOf(bitmap);
  // Without a readable bitmap the window keeps its present size.
  if (pixels && (style & (SS_REALSIZECONTROL | SS_CENTERIMAGE)) == 0) {
    services.windows.SetWindowPos(window, nullptr, 0, 0, pixels->width, pixels->height,
                                  SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return previous;
}

LRESULT StaticControl::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case STM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP) return 0;
      // A bitmap the control owned passes to whoever replaces it.
      ownsImage = false;
      return reinterpret_cast<LRESULT>(SetImage(reinterpret_cast<HBITMAP>(lParam)));
    }
    case STM_GETIMAGE:
      return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(image) : 0;
    default:
      return Default(message, wParam, lParam);
  }
}

}  // namespace corv::device
