// Control: what the built-in controls share: their window, the services, the way
// they notify their parent (WM_COMMAND with the control's identifier and a
// notification code) and the default procedure for what they leave.
#pragma once

#include <string>

#include "device/system/window/WindowBehaviour.h"
#include "device/system/window/WindowServices.h"
#include "platform/WindowGdi.h"

namespace corv::device {

class Control : public WindowBehaviour {
 public:
  Control(WindowServices& services, HWND window) : services(services), window(window) {}

 protected:
  // Sends the parent WM_COMMAND with the notification code.
  void Notify(WORD code);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
  DWORD Style();
  std::u16string Text();
  // Sets the window text without telling the control itself.
  void StoreText(const std::u16string& text);
  // The control's font (WM_SETFONT), else the system font.
  LOGFONTW Font();

  WindowServices& services;
  HWND window;
};

}  // namespace corv::device
