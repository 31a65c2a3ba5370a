// OptionsDialog: the system-wide options of the settings key: the nightly sleep
// window, automatic download, what happens when new mail arrives, and the sound file,
// chosen from the .wav files of the device's Windows folder, its "\Sounds" folder of
// application data and the program's own folder. A sound is previewed once the
// selection has rested for a second. OK writes the options and silences or gives
// back the device's own new-mail sound; Cancel writes nothing.
//
// Runs on the program's one GUI thread; the preview timer never outlives the dialog.
#pragma once

#include <optional>
#include <string>

#include "dialog/DialogBase.h"

namespace corv::config {

// Folder identifiers carried as the sound list's item data: the special folders below
// kProgramFolder are the platform's own (CSIDL_WINDOWS), the others the program's.
inline constexpr int kProgramFolder = 0x8000;
inline constexpr int kAppDataSoundsFolder = 0x8030;

// The preview timer: its identifier and how long the selection must rest.
inline constexpr UINT_PTR kPreviewTimer = 112;
inline constexpr UINT kPreviewDelay = 1000;

class OptionsDialog final : public DialogBase {
 public:
  // programPath is the device path of the program file.
  OptionsDialog(const Platform& platform, HINSTANCE resources, std::u16string programPath);

  BOOL ProcessDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result, DWORD mapId) override;

  // The device path of a sound folder by its identifier; none for an identifier that
  // names no folder, or a program path without a backslash.
  std::optional<std::u16string> ResolveSoundFolder(int folder);

 private:
  void Initialise();
  // Lists the .wav files of the three folders and selects the stored sound, else
  // the first item.
  void FillSoundList();
  void SetPickerFormat(int picker, WORD label, const std::u16string& format);
  void EnableDependents();
  // The full path of a sound list item; none when its folder cannot be resolved.
  std::optional<std::u16string> SoundPath(LRESULT item);
  void StartPreviewWait();
  void PlayPreview();
  void StopPreviewTimer();
  void Accept();
  void Cancel();

  std::u16string programPath;
  LRESULT previewIndex = -1;
  UINT_PTR previewTimer = 0;
};

}  // namespace corv::config
