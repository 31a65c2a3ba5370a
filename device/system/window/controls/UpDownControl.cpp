/*
 * Remembers a buddy window and places itself over the buddy's edge when joined. The link is held
 * on this side alone, so a buddy finds its spinner through JoinedTo, which searches the siblings
 * on each call.
 */
#include "device/system/window/controls/UpDownControl.h"

#include "device/system/window/DeviceWindowManager.h"
#include "platform/WindowDialogs.h"

namespace corv::device {

LRESULT UpDownControl::Handle(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // The buddy is the sibling before this one at creation, so it has to exist by then.
      if ((Style() & UDS_AUTOBUDDY) != 0) Join(services.windows.GetWindow(window, GW_HWNDPREV));
      return 0;
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(Join(reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(buddy);
    default:
      return Default(message, wParam, lParam);
  }
}

bool UpDownControl::Wraps() { return (Style() & UDS_WRAP) != 0; }

HWND UpDownControl::Join(HWND next) {
  HWND previous = buddy;
  DeviceWindowManager& windows = services.windows;
  // A handle that is no window, null included, ends the joining; the former buddy is still
  // returned.
  buddy = windows.IsWindow(next) ? next : nullptr;
  DWORD style = Style();
  HWND parent = windows.GetParent(window);
  RECT own;
  RECT mate;
  if (buddy == nullptr || (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) == 0 ||
      !windows.GetWindowRect(window, &own) || !windows.GetWindowRect(buddy, &mate)) {
    return previous;
  }
  LONG width = own.right - own.left;
  // Keeps its own width: 20 wide against a buddy whose right edge is at 200, it starts at 180.
  // UDS_ALIGNRIGHT wins if both styles are set.
  POINT place{(style & UDS_ALIGNRIGHT) != 0 ? mate.right - width : mate.left, mate.top};
  // Window rectangles are in screen coordinates, while a child is placed in its parent's client
  // coordinates.
  windows.ScreenToClient(parent, &place);
  windows.SetWindowPos(window, nullptr, place.x, place.y, width, mate.bottom - mate.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
  return previous;
}

std::shared_ptr<UpDownControl> UpDownControl::JoinedTo(WindowServices& services, HWND buddy) {
  DeviceWindowManager& windows = services.windows;
  for (HWND sibling : windows.Children(windows.GetParent(buddy))) {
    auto spinner = windows.BehaviourAs<UpDownControl>(sibling);
    if (spinner != nullptr && spinner->Buddy() == buddy) return spinner;
  }
  return nullptr;
}

}  // namespace corv::device
