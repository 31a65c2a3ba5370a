// DevicePhoneShell: the phone's shell on the device: full-screen dialogs, soft-key bars
// made from menu resources, the Back key handed to an edit field, and the message
// box, a dialog of the shell's own with the answers on the soft keys.
#pragma once

#include <vector>

#include "device/system/window/WindowServices.h"
#include "platform/WindowResources.h"
#include "platform/WindowShell.h"

namespace corv::device {

class DevicePhoneShell final : public PhoneShell {
 public:
  explicit DevicePhoneShell(WindowServices& services);

  BOOL SHInitDialog(SHINITDLGINFO* info) override;
  BOOL SHCreateMenuBar(SHMENUBARINFO* info) override;
  HWND SHFindMenuBar(HWND window) override;
  void SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
  int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) override;

  // A soft-key bar for the owner showing these items; null when it cannot be made.
  HWND CreateMenuBar(HWND owner, std::vector<MenuItemResource> items, bool hidden,
                     HINSTANCE instance);

 private:
  WindowServices& services;
};

}  // namespace corv::device
