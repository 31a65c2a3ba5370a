/*
 * Fills the sample dialog's controls when it is initialised, then answers its commands, copying
 * the controls' state into values only on "Done". A test reads values and colourChanges afterwards
 * to see what reached the dialog.
 */
#include "support/SampleDialog.h"

#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "platform/WindowShell.h"
#include "support/SampleResources.h"

namespace corv::test {

// TRUE means the message was handled, and result carries the answer apart from that.
// Initialisation sets both.
BOOL SampleDialog::ProcessDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                        DWORD) {
  DialogManager& dialogs = *platform.dialogs;
  result = 0;
  if (message == WM_INITDIALOG) {
    Initialise();
    result = TRUE;
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case sample::kDone:
      // The values are read before the dialog is ended, while its controls are still there to ask.
      KeepValues();
      dialogs.EndDialog(window, IDOK);
      return TRUE;
    case sample::kCancel:
    case IDCANCEL:
      dialogs.EndDialog(window, IDCANCEL);
      return TRUE;
    case sample::kReset:
      dialogs.SetDlgItemTextW(window, sample::kName, u"");
      return TRUE;
    case sample::kColour:
      // The high word tells which list box event this is; others, such as a focus change, are left
      // unhandled and not counted.
      if (HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
      ++colourChanges;
      return TRUE;
    default:
      return FALSE;
  }
}

void SampleDialog::Initialise() {
  SHMENUBARINFO bar;
  bar.hwndParent = window;
  bar.dwFlags = SHCMBF_HMENU;
  bar.nToolBarId = sample::kMenu;
  bar.hInstRes = resources;
  platform.phoneShell->SHCreateMenuBar(&bar);
  DialogManager& dialogs = *platform.dialogs;
  for (const char16_t* colour : {u"Red", u"Green", u"Blue"}) {
    dialogs.SendDlgItemMessageW(window, sample::kColour, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(colour));
  }
  dialogs.SendDlgItemMessageW(window, sample::kColour, LB_SETCURSEL, 0, 0);
  dialogs.SendDlgItemMessageW(window, sample::kTime, DTM_SETFORMATW, 0,
                              reinterpret_cast<LPARAM>(u"'At: 'HH':'mm"));
  // The third field is the day of the week, so this is Tuesday 22 December 2026 at 22:00, which
  // the format above shows as "At: 22:00".
  SYSTEMTIME evening{2026, 12, 2, 22, 22, 0, 0, 0};
  dialogs.SendDlgItemMessageW(window, sample::kTime, DTM_SETSYSTEMTIME, GDT_VALID,
                              reinterpret_cast<LPARAM>(&evening));
}

void SampleDialog::KeepValues() {
  DialogManager& dialogs = *platform.dialogs;
  // Room for 63 characters and the terminator; a longer name is cut. The returned length leaves
  // the terminator out of the string.
  char16_t name[64] = {};
  UINT length = dialogs.GetDlgItemTextW(window, sample::kName, name, 64);
  values.name.assign(name, length);
  // An index in the order of adding, as the list is not sorted: Red 0, Green 1, Blue 2.
  values.colour = dialogs.SendDlgItemMessageW(window, sample::kColour, LB_GETCURSEL, 0, 0);
  values.remind = dialogs.IsDlgButtonChecked(window, sample::kRemind) == BST_CHECKED;
  dialogs.SendDlgItemMessageW(window, sample::kTime, DTM_GETSYSTEMTIME, 0,
                              reinterpret_cast<LPARAM>(&values.time));
}

}  // namespace corv::test
