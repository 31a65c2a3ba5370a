/*
 * Routes the main dialog's messages: setup on WM_INITDIALOG, the picture's place on WM_SIZE, and
 * soft keys and list changes on WM_COMMAND. Setup loads the accounts before it shows the first
 * one; from then on each change in the account list goes through CommitAccountEdits, which keeps
 * the fields and accountEntries in step. About, Options and the user guide are opened from here
 * without touching the entries.
 */
#include "config/MainDialog.h"

#include "base/CompanionPath.h"
#include "base/SystemNames.h"
#include "config/AboutDialog.h"
#include "config/ConfigResources.h"
#include "config/OptionsDialog.h"
#include "dialog/SoftKeyBar.h"
#include "platform/Shell.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"

namespace corv::config {

MainDialog::MainDialog(const Platform& platform, HINSTANCE resources, std::u16string programPath)
    : DialogBase(platform, resources), programPath(std::move(programPath)) {}

BOOL MainDialog::ProcessDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                      DWORD) {
  result = 0;
  if (message == WM_INITDIALOG) {
    Initialise();
    result = TRUE;
    return TRUE;
  }
  // The return value is PlaceStatusPicture's, so with a picture present the message goes on to the
  // base class's layout.
  if (message == WM_SIZE) return PlaceStatusPicture();
  if (message != WM_COMMAND) return FALSE;
  WORD code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case kStartCommand:
      StartCommand();
      return TRUE;
    case kStopAndExitCommand:
      StopAndExitCommand();
      return TRUE;
    case kAboutCommand:
      OpenAbout();
      return TRUE;
    case kUserGuideCommand:
      OpenUserGuide();
      return TRUE;
    case kOptionsCommand:
      OpenOptions();
      return TRUE;
    case kAccountList:
      // Other notifications of the list are left unhandled, since they do not change which account
      // is selected.
      if (code != LBN_SELCHANGE) return FALSE;
      CommitAccountEdits();
      return TRUE;
    case kModeList:
      if (code != LBN_SELCHANGE) return FALSE;
      PrefillSenderFilter();
      return TRUE;
    case IDCANCEL:
      // Back: the program ends, and the edits of this run are lost.
      platform.dialogs->EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void MainDialog::Initialise() {
  CreateSoftKeyBar(platform, window, resources, kMainMenu);
  HWND picture = platform.dialogs->GetDlgItem(window, kStatusPicture);
  // When the key cannot be opened the picture stays visible.
  SettingsRegistry settingsKey(*platform.registry);
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
    DWORD disable = 0;
    settingsKey.ReadDword(settings::kDisable, &disable);
    // Shown while the system runs; decided once, since Start and Stop & Exit end
    // the program.
    if (disable != 0 && picture != nullptr) platform.windows->ShowWindow(picture, SW_HIDE);
  }
  LoadAccountEntries();
  // The picture keeps the place PlaceStatusPicture gives it.
  if (picture != nullptr) fixedControls.insert(picture);
  // Must follow LoadAccountEntries, which fills the list this selects from.
  ShowFirstAccount();
}

BOOL MainDialog::PlaceStatusPicture() {
  WindowManager& windows = *platform.windows;
  HWND picture = platform.dialogs->GetDlgItem(window, kStatusPicture);
  if (picture == nullptr) return TRUE;
  RECT workArea{};
  RECT size{};
  windows.SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  windows.GetClientRect(picture, &size);
  // A client rectangle starts at 0, so right and bottom are the picture's width and height. In a
  // work area 240 wide, a picture 30 wide goes to x = 240 - 30 - 1 = 209.
  windows.SetWindowPos(picture, nullptr, (workArea.right - workArea.left) - size.right - 1,
                       (workArea.bottom - workArea.top) - size.bottom - 1, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
  return FALSE;
}

void MainDialog::OpenAbout() {
  AboutDialog about(platform, resources, programPath);
  about.DoModal(kAboutDialog, window);
}

void MainDialog::OpenOptions() {
  OptionsDialog options(platform, resources, programPath);
  options.DoModal(kOptionsDialog, window);
}

void MainDialog::OpenUserGuide() {
  std::u16string guide = CompanionPath(programPath, names::kUserGuideFile);
  // No verb: the document's default action.
  SHELLEXECUTEINFOW info;
  // Points into guide, which must therefore outlive the ShellExecuteEx call.
  info.lpFile = guide.c_str();
  platform.shell->ShellExecuteEx(&info);
}

}  // namespace corv::config
