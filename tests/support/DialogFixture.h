// DialogFixture: DialogBase on real dialog templates run modally through the window
// system, with a look at the dialog once it is up: after its WM_INITDIALOG, the label
// prefixes, full screen with its first layout pass, and the default focus. Keys are
// pressed on the dialog's own thread and handled as its modal loop would handle them.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "support/TestDialog.h"
#include "support/WindowFixture.h"

namespace corv::test {

class DialogFixture : public WindowFixture {
 protected:
  using WindowFixture::WindowFixture;

  // A dialog whose map runs look once the dialog is up, ends it with IDOK afterwards
  // (unless look ended it) and ends it with IDCANCEL on WM_COMMAND IDCANCEL. extra
  // comes first and may handle any message. The dialog runs on the fixture's
  // contracts unless given others, which must outlive it.
  std::unique_ptr<TestDialog> MakeDialog(std::function<void(TestDialog&)> look,
                                         TestDialog::Map extra = {},
                                         const Platform* contracts = nullptr);
  // Like MakeDialog, with a soft-key bar made from the module's menu in WM_INITDIALOG,
  // as the system's dialogs make theirs.
  std::unique_ptr<TestDialog> MakeDialogWithMenu(WORD menu, std::function<void(TestDialog&)> look);

  // Presses a key for the foreground window and handles everything it leads to.
  void Press(HWND dialog, std::string_view key);
  HWND Item(HWND dialog, int id);
  // A control's rectangle in its dialog's client coordinates.
  RECT ClientRect(HWND dialog, int id);
  // The weight of the font a window uses (WM_GETFONT); 0 when it has none.
  LONG FontWeight(HWND window);

 private:
  static constexpr UINT kLook = WM_APP + 100;
};

}  // namespace corv::test
