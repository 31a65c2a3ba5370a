/*
 * Runs the Options dialog: it fills the controls from the settings key, lets the user try sounds,
 * and writes the key only in Accept. A sound is held in the list as a file name with a folder
 * number as item data, and SoundPath joins the two again for the preview and for storing. Choosing
 * a sound starts a timer, and the preview plays when it fires if the selection is still the same.
 * Both ways out, Accept and Cancel, stop that timer before they end the dialog.
 */
#include "config/OptionsDialog.h"

#include <array>

#include "base/FileSearch.h"
#include "base/SystemNames.h"
#include "config/ConfigResources.h"
#include "config/ResourceText.h"
#include "config/TimeFormat.h"
#include "dialog/SoftKeyBar.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Shell.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "settings/SleepWindow.h"
#include "settings/SwapSystemMailSound.h"
#include "text/WideText.h"

namespace corv::config {
namespace {

// The folders searched for sounds, in this order.
constexpr std::array<int, 3> kSoundFolders = {CSIDL_WINDOWS, kAppDataSoundsFolder, kProgramFolder};

// The sleep window the dialog offers when none is stored: 22:00 to 07:00.
constexpr WORD kDefaultFromHour = 22;
// Earlier than the starting hour, so the offered window runs past midnight.
constexpr WORD kDefaultUntilHour = 7;

}  // namespace

OptionsDialog::OptionsDialog(const Platform& platform, HINSTANCE resources,
                             std::u16string programPath)
    : DialogBase(platform, resources), programPath(std::move(programPath)) {}

BOOL OptionsDialog::ProcessDialogMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result,
                                         DWORD) {
  result = 0;
  switch (message) {
    case WM_INITDIALOG:
      Initialise();
      result = TRUE;
      return TRUE;
    // The preview timer is the one timer this dialog sets, so its number is not checked.
    case WM_TIMER:
      PlayPreview();
      return TRUE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  WORD code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case kOkCommand:
      Accept();
      return TRUE;
    case kCancelCommand:
    // IDCANCEL, which a dialog gets on Back, discards the changes just as the Cancel soft key
    // does.
    case IDCANCEL:
      Cancel();
      return TRUE;
    // Only these two boxes have controls that depend on them; clicks on the others need no work
    // until Accept reads them.
    case kSleepCheck:
    case kPlaySoundCheck:
      if (code != BN_CLICKED) return FALSE;
      EnableDependents();
      return TRUE;
    case kSoundList:
      if (code != LBN_SELCHANGE) return FALSE;
      StartPreviewWait();
      return TRUE;
    default:
      return FALSE;
  }
}

// Defaults are set first and stored values laid over them, so without a settings key the boxes
// stay unticked and the pickers offer the default window. EnableDependents comes last because it
// reads the boxes ticked here.
void OptionsDialog::Initialise() {
  DialogManager& dialogs = *platform.dialogs;
  CreateSoftKeyBar(platform, window, resources, kOptionsMenu);
  FillSoundList();

  std::u16string format = BuildTimeFormat(*platform.locale);
  SetPickerFormat(kSleepFromPicker, kFromString, format);
  SetPickerFormat(kSleepUntilPicker, kUntilString, format);

  // Only the hour and the minute are shown; the date and the seconds are today's.
  SYSTEMTIME from;
  // The pickers take a complete SYSTEMTIME, so the current time supplies a valid date before the
  // hour and minute are replaced. The copy into until gives both pickers the same date.
  platform.clock->GetSystemTime(&from);
  from.wHour = kDefaultFromHour;
  from.wMinute = 0;
  from.wMilliseconds = 0;
  SYSTEMTIME until = from;
  until.wHour = kDefaultUntilHour;

  SettingsRegistry settingsKey(*platform.registry);
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
    DWORD alerts = 0;
    settingsKey.ReadDword(settings::kShowNotification, &alerts);
    if ((alerts & settings::kAlertWindow) != 0)
      dialogs.CheckDlgButton(window, kNotificationCheck, BST_CHECKED);
    if ((alerts & settings::kAlertSound) != 0)
      dialogs.CheckDlgButton(window, kPlaySoundCheck, BST_CHECKED);
    if ((alerts & settings::kAlertVibrate) != 0)
      dialogs.CheckDlgButton(window, kVibrateCheck, BST_CHECKED);
    DWORD autoDownload = 0;
    settingsKey.ReadDword(settings::kAutoDownload, &autoDownload);
    if (autoDownload != 0) dialogs.CheckDlgButton(window, kAutoDownloadCheck, BST_CHECKED);
    DWORD enableSleep = 0;
    settingsKey.ReadDword(settings::kEnableSleep, &enableSleep);
    if (enableSleep != 0) dialogs.CheckDlgButton(window, kSleepCheck, BST_CHECKED);
    DWORD sleepTime = 0;
    settingsKey.ReadDword(settings::kSleepTime, &sleepTime);
    // 0 is 00:00 to 00:00, which counts as not set.
    if (sleepTime != 0) {
      // Unpack reverses the Pack in Accept: a stored window of 23:30 to 06:15 sets the pickers to
      // 23:30 and 06:15.
      SleepWindow stored = SleepWindow::Unpack(sleepTime);
      from.wHour = static_cast<WORD>(stored.fromHour);
      from.wMinute = static_cast<WORD>(stored.fromMinute);
      until.wHour = static_cast<WORD>(stored.untilHour);
      until.wMinute = static_cast<WORD>(stored.untilMinute);
    }
  }
  dialogs.SendDlgItemMessageW(window, kSleepFromPicker, DTM_SETSYSTEMTIME, GDT_VALID,
                              reinterpret_cast<LPARAM>(&from));
  dialogs.SendDlgItemMessageW(window, kSleepUntilPicker, DTM_SETSYSTEMTIME, GDT_VALID,
                              reinterpret_cast<LPARAM>(&until));
  EnableDependents();
}

// The label strings carry their own single quotes, which make the picker show them as literal text
// instead of reading their letters as format codes. With a format of HH:mm the first picker gets
// 'From: 'HH:mm and shows "From: 22:00".
void OptionsDialog::SetPickerFormat(int picker, WORD label, const std::u16string& format) {
  std::u16string full =
      LoadResourceString(*platform.resources, resources, label).value_or(u"") + format;
  platform.dialogs->SendDlgItemMessageW(window, picker, DTM_SETFORMATW, 0,
                                        reinterpret_cast<LPARAM>(full.c_str()));
}

// An automatic check box has already changed its state when BN_CLICKED arrives, so reading the
// boxes here gives the new state. Disabled controls keep their values.
void OptionsDialog::EnableDependents() {
  DialogManager& dialogs = *platform.dialogs;
  WindowManager& windows = *platform.windows;
  BOOL sleep = dialogs.IsDlgButtonChecked(window, kSleepCheck) == BST_CHECKED;
  windows.EnableWindow(dialogs.GetDlgItem(window, kSleepFromPicker), sleep);
  windows.EnableWindow(dialogs.GetDlgItem(window, kSleepUntilPicker), sleep);
  BOOL sound = dialogs.IsDlgButtonChecked(window, kPlaySoundCheck) == BST_CHECKED;
  windows.EnableWindow(dialogs.GetDlgItem(window, kSoundLabel), sound);
  windows.EnableWindow(dialogs.GetDlgItem(window, kSoundList), sound);
}

// Maps a folder number to a path without a final backslash, which callers add. Numbers below
// kProgramFolder go to the shell as CSIDL values, so kAppDataSoundsFolder must lie above
// kProgramFolder or its own branch would not be reached.
std::optional<std::u16string> OptionsDialog::ResolveSoundFolder(int folder) {
  auto special = [this](int csidl) -> std::optional<std::u16string> {
    std::array<char16_t, MAX_PATH> path{};
    if (!platform.shell->SHGetSpecialFolderPath(window, path.data(), csidl, FALSE))
      return std::nullopt;
    return std::u16string(WideView(path.data()));
  };
  std::optional<std::u16string> path;
  if (folder < kProgramFolder) {
    path = special(folder);
  } else if (folder == kProgramFolder) {
    std::size_t backslash = programPath.rfind(u'\\');
    if (backslash == std::u16string::npos) return std::nullopt;
    // Cuts the file name off: \Apps\Tool\run.exe gives \Apps\Tool.
    path = programPath.substr(0, backslash);
  } else if (folder == kAppDataSoundsFolder) {
    path = special(CSIDL_APPDATA);
    if (path) *path += u"\\Sounds";
  }
  // MAX_PATH counts the terminating null, so a folder path may have at most MAX_PATH - 1
  // characters.
  if (!path || path->size() >= MAX_PATH) return std::nullopt;
  return path;
}

// Lists the .wav files of the three folders and selects the one whose full path is the stored
// sound. If no sound is stored, the default sound in the program's folder is looked for instead.
void OptionsDialog::FillSoundList() {
  DialogManager& dialogs = *platform.dialogs;
  std::u16string current;
  {
    SettingsRegistry settingsKey(*platform.registry);
    // Zeroed, so that current comes out empty when the key cannot be opened.
    std::array<char16_t, settings::kTextCapacity> stored{};
    DWORD count = settings::kTextCapacity;
    if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
      settingsKey.ReadText(settings::kSound, stored.data(), &count);
    }
    current = WideView(stored.data());
  }
  if (current.empty()) {
    if (auto own = ResolveSoundFolder(kProgramFolder))
      current = *own + u"\\" + names::kDefaultSound;
  }

  for (int folder : kSoundFolders) {
    std::optional<std::u16string> path = ResolveSoundFolder(folder);
    // A folder that cannot be resolved, or that has no matching file, is passed over and the
    // search goes on with the next.
    if (!path) continue;
    WIN32_FIND_DATAW found;
    FileSearch search = FindFirstFile(*platform.files, *path + u"\\*.wav", &found);
    if (!search) continue;
    do {
      LRESULT item = dialogs.SendDlgItemMessageW(window, kSoundList, LB_ADDSTRING, 0,
                                                 reinterpret_cast<LPARAM>(found.cFileName));
      // In a do-while loop, continue jumps to the condition, so the search still moves on to the
      // next file.
      if (item == LB_ERR) continue;
      // Keeps the folder beside the name, because two folders may hold files of the same name.
      dialogs.SendDlgItemMessageW(window, kSoundList, LB_SETITEMDATA, static_cast<WPARAM>(item),
                                  folder);
      // The whole path is compared, so a file of the same name in another folder is not taken for
      // the stored sound.
      if (EqualsIgnoreCase(*path + u"\\" + std::u16string(WideView(found.cFileName)), current)) {
        dialogs.SendDlgItemMessageW(window, kSoundList, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
      }
    } while (platform.files->FindNextFileW(search.Get(), &found));
  }
  // When no file matched, the first one is selected. In an empty list the selection stays at
  // LB_ERR, for which SoundPath gives none.
  if (dialogs.SendDlgItemMessageW(window, kSoundList, LB_GETCURSEL, 0, 0) == LB_ERR) {
    dialogs.SendDlgItemMessageW(window, kSoundList, LB_SETCURSEL, 0, 0);
  }
}

std::optional<std::u16string> OptionsDialog::SoundPath(LRESULT item) {
  DialogManager& dialogs = *platform.dialogs;
  if (item < 0) return std::nullopt;
  auto index = static_cast<WPARAM>(item);
  LRESULT folder = dialogs.SendDlgItemMessageW(window, kSoundList, LB_GETITEMDATA, index, 0);
  LRESULT length = dialogs.SendDlgItemMessageW(window, kSoundList, LB_GETTEXTLEN, index, 0);
  if (folder == LB_ERR || length == LB_ERR) return std::nullopt;
  std::optional<std::u16string> path = ResolveSoundFolder(static_cast<int>(folder));
  if (!path) return std::nullopt;
  // LB_GETTEXT also writes the terminating null that LB_GETTEXTLEN leaves out, hence one character
  // more, cut off again below.
  std::u16string name(static_cast<std::size_t>(length) + 1, u'\0');
  dialogs.SendDlgItemMessageW(window, kSoundList, LB_GETTEXT, index,
                              reinterpret_cast<LPARAM>(name.data()));
  name.resize(static_cast<std::size_t>(length));
  return *path + u"\\" + name;
}

// Each change of selection restarts the wait, so stepping quickly through the list plays only the
// sound the user stops at. previewIndex remembers the item the wait was started for.
void OptionsDialog::StartPreviewWait() {
  previewIndex = platform.dialogs->SendDlgItemMessageW(window, kSoundList, LB_GETCURSEL, 0, 0);
  StopPreviewTimer();
  previewTimer = platform.queue->SetTimer(window, kPreviewTimer, kPreviewDelay, nullptr);
}

void OptionsDialog::PlayPreview() {
  LRESULT selection = platform.dialogs->SendDlgItemMessageW(window, kSoundList, LB_GETCURSEL, 0, 0);
  if (selection == previewIndex) {
    // Synchronous: the dialog waits until the sound has ended.
    if (std::optional<std::u16string> path = SoundPath(selection)) {
      platform.shell->sndPlaySoundW(path->c_str(), SND_FILENAME);
    }
  }
  // A window timer fires repeatedly until it is killed; stopping it here makes the preview play
  // once per choice.
  StopPreviewTimer();
}

void OptionsDialog::StopPreviewTimer() {
  // 0 means no timer is running, so callers may stop it without checking first.
  if (previewTimer == 0) return;
  platform.queue->KillTimer(window, previewTimer);
  previewTimer = 0;
}

void OptionsDialog::Accept() {
  DialogManager& dialogs = *platform.dialogs;
  StopPreviewTimer();
  DWORD alerts = 0;
  if (dialogs.IsDlgButtonChecked(window, kNotificationCheck) == BST_CHECKED)
    alerts |= settings::kAlertWindow;
  if (dialogs.IsDlgButtonChecked(window, kPlaySoundCheck) == BST_CHECKED)
    alerts |= settings::kAlertSound;
  if (dialogs.IsDlgButtonChecked(window, kVibrateCheck) == BST_CHECKED)
    alerts |= settings::kAlertVibrate;
  // With nothing selected this is empty, which FillSoundList treats as no stored sound the next
  // time the dialog opens.
  std::u16string sound =
      SoundPath(dialogs.SendDlgItemMessageW(window, kSoundList, LB_GETCURSEL, 0, 0)).value_or(u"");
  bool sleep = dialogs.IsDlgButtonChecked(window, kSleepCheck) == BST_CHECKED;
  bool autoDownload = dialogs.IsDlgButtonChecked(window, kAutoDownloadCheck) == BST_CHECKED;

  SettingsRegistry settingsKey(*platform.registry);
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
    settingsKey.WriteDword(settings::kEnableSleep, sleep ? 1 : 0);
    // Unticked, the stored window stays, to come back when the box is ticked again.
    if (sleep) {
      // Only the hours and minutes are taken from the pickers: 22:00 to 07:00 is packed from 22,
      // 0, 7 and 0. A window of 00:00 to 00:00 counts as not set, so the next opening offers the
      // default instead.
      SYSTEMTIME from{};
      SYSTEMTIME until{};
      dialogs.SendDlgItemMessageW(window, kSleepFromPicker, DTM_GETSYSTEMTIME, 0,
                                  reinterpret_cast<LPARAM>(&from));
      dialogs.SendDlgItemMessageW(window, kSleepUntilPicker, DTM_GETSYSTEMTIME, 0,
                                  reinterpret_cast<LPARAM>(&until));
      settingsKey.WriteDword(
          settings::kSleepTime,
          SleepWindow{from.wHour, from.wMinute, until.wHour, until.wMinute}.Pack());
    }
    settingsKey.WriteDword(settings::kAutoDownload, autoDownload ? 1 : 0);
    settingsKey.WriteDword(settings::kShowNotification, alerts);
    settingsKey.WriteText(settings::kSound, sound.c_str());
    // Called after the writes, so the key it is given already holds the new sound and alerts.
    SwapSystemMailSound(*platform.registry, settingsKey, alerts);
  }
  dialogs.EndDialog(window, IDOK);
}

// Nothing has been written before this point, so ending the dialog is enough to drop the changes.
void OptionsDialog::Cancel() {
  StopPreviewTimer();
  platform.dialogs->EndDialog(window, IDCANCEL);
}

}  // namespace corv::config
