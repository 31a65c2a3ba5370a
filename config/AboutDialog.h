// AboutDialog: the product's name and version over the licence agreement, read from
// "License.txt" beside the program. Its one soft key, "OK", closes it, as Back does.
#pragma once

#include <string>

#include "dialog/DialogBase.h"

namespace corv::config {

class AboutDialog final : public DialogBase {
 public:
  // programPath is the device path of the program file.
  AboutDialog(const Platform& platform, HINSTANCE resources, std::u16string programPath);

  BOOL ProcessDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result, DWORD mapId) override;

 private:
  // Shows the licence: a file that starts with the UTF-16 byte-order mark as it is
  // (mark included), any other as text of the device's ANSI code page up to its first
  // zero byte. A missing file leaves the field empty.
  void LoadLicenseText();

  std::u16string programPath;
};

}  // namespace corv::config
