// WindowRecord: the state the window system keeps for one window: its class, text,
// styles, place, parent, owner and children, its thread and font. It is plain data,
// kept in the WindowTree under the tree's lock, so that the whole tree (and later a
// registry of the device's top-level windows) can be read without asking the
// window's own code.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "device/system/window/WindowBehaviour.h"
#include "platform/WindowGdi.h"
#include "platform/WindowTypes.h"

namespace corv::device {

struct WindowRecord {
  HWND handle = nullptr;
  // The class name as it was registered.
  std::u16string className;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  // A child's control identifier.
  int id = 0;
  // Left, top, right and bottom in the parent's client coordinates for a child, in
  // screen coordinates for a top-level window.
  RECT rect;
  HWND parent = nullptr;
  HWND owner = nullptr;
  // Children in child order, which is also the order of the phone's navigation.
  std::vector<HWND> children;
  DWORD threadId = 0;
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
  LONG_PTR userData = 0;
  // The procedure of a window of a registered class.
  WNDPROC procedure = nullptr;
  // A dialog's slots: DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER.
  std::array<LONG_PTR, 3> dialogSlots{};
  bool isDialog = false;
  // False for windows that never take the phone's keys (the soft-key bar).
  bool activatable = true;
  // DestroyWindow has begun: the window still gets its last messages, but takes no
  // new children and is no longer found by FindWindowW.
  bool destroying = false;
  std::shared_ptr<WindowBehaviour> behaviour;
};

}  // namespace corv::device
