/*
 * Builds test dialogs whose message map posts itself a private message during WM_INITDIALOG and
 * runs the test's look when that message arrives in the modal loop. The look then ends the dialog
 * unless it did so itself, so DoModal returns without a key from outside. The remaining helpers
 * press keys and read controls on that same thread.
 */
#include "support/DialogFixture.h"

namespace corv::test {

std::unique_ptr<TestDialog> DialogFixture::MakeDialog(std::function<void(TestDialog&)> look,
                                                      TestDialog::Map extra,
                                                      const Platform* contracts) {
  // The map captures the fixture itself, so the fixture must outlive the dialog. The callbacks are
  // moved in and belong to the map.
  TestDialog::Map map = [this, look = std::move(look), extra = std::move(extra)](
                            TestDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result) -> BOOL {
    // An extra map that returns TRUE for WM_INITDIALOG keeps the look from being posted, and the
    // dialog then stays up until something else ends it.
    if (extra && extra(dialog, message, wParam, lParam, result)) return TRUE;
    if (message == WM_INITDIALOG) {
      // Looked at once the loop runs: the framework's own steps have run by then.
      queues.PostMessageW(dialog.Window(), kLook, 0, 0);
      result = TRUE;
      return TRUE;
    }
    if (message == kLook) {
      look(dialog);
      if (!dialog.ended) dialog.End(IDOK);
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
      dialog.End(IDCANCEL);
      return TRUE;
    }
    return FALSE;
  };
  return std::make_unique<TestDialog>(contracts != nullptr ? *contracts : platform, Module(),
                                      std::move(map));
}

std::unique_ptr<TestDialog> DialogFixture::MakeDialogWithMenu(
    WORD menu, std::function<void(TestDialog&)> look) {
  TestDialog::Map createBar = [this, menu](TestDialog& dialog, UINT message, WPARAM, LPARAM,
                                           LRESULT&) -> BOOL {
    if (message == WM_INITDIALOG) {
      SHMENUBARINFO bar;
      bar.hwndParent = dialog.Window();
      bar.dwFlags = SHCMBF_HMENU;
      bar.nToolBarId = menu;
      bar.hInstRes = Module();
      EXPECT_TRUE(shell.SHCreateMenuBar(&bar));
    }
    // FALSE even after the bar is made, so that MakeDialog's map still sees WM_INITDIALOG and
    // posts the look.
    return FALSE;
  };
  return MakeDialog(std::move(look), std::move(createBar));
}

void DialogFixture::Press(HWND dialog, std::string_view key) {
  std::optional<device::KeyPress> press = device::ParseKey(key);
  ASSERT_TRUE(press) << key;
  ASSERT_TRUE(system.SendKey(*press)) << key;
  MSG message;
  // Peeking takes messages until the queue is empty, including those posted by the handlers, and
  // does not block when none is left.
  while (queues.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!dialogs.IsDialogMessageW(dialog, &message)) queues.DispatchMessageW(&message);
  }
}

HWND DialogFixture::Item(HWND dialog, int id) { return dialogs.GetDlgItem(dialog, id); }

RECT DialogFixture::ClientRect(HWND dialog, int id) {
  // The screen corners are converted one by one, since ScreenToClient takes a single point.
  RECT rect = ScreenRect(Item(dialog, id));
  POINT topLeft{rect.left, rect.top};
  POINT bottomRight{rect.right, rect.bottom};
  windows.ScreenToClient(dialog, &topLeft);
  windows.ScreenToClient(dialog, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

LONG DialogFixture::FontWeight(HWND window) {
  auto font = reinterpret_cast<HGDIOBJ>(windows.SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW description;
  if (font == nullptr || gdi.GetObjectW(font, sizeof(LOGFONTW), &description) == 0) return 0;
  return description.lfWeight;
}

}  // namespace corv::test
