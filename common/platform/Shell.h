// The shell contract: sound, vibration, the restart request, special folders and
// opening a document. On the emulated device each is written to the journal.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

inline constexpr UINT SND_SYNC = 0x0000;
inline constexpr UINT SND_ASYNC = 0x0001;
inline constexpr UINT SND_FILENAME = 0x00020000;

// The restart request's flags value that restarts the device.
inline constexpr UINT EWX_REBOOT = 2;

inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;

inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;

struct SHELLEXECUTEINFOW {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  LPCWSTR lpVerb = nullptr;
  LPCWSTR lpFile = nullptr;
  LPCWSTR lpParameters = nullptr;
  LPCWSTR lpDirectory = nullptr;
  int nShow = 0;
  HINSTANCE hInstApp = nullptr;
  void* lpIDList = nullptr;
  LPCWSTR lpClass = nullptr;
  void* hkeyClass = nullptr;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
  HANDLE hProcess = nullptr;
};

// One note of a vibration pattern.
struct VIBRATENOTE {
  BYTE bAmplitude = 0;
  BYTE bFrequency = 0;
  DWORD dwDuration = 0;
};

namespace corv {

class Shell {
 public:
  virtual ~Shell() = default;

  // Plays a wave file (SND_FILENAME); with SND_ASYNC it returns at once, otherwise
  // when the sound has ended. FALSE when the file cannot be played.
  virtual BOOL sndPlaySoundW(LPCWSTR sound, UINT flags) = 0;
  // Starts the vibrator with a pattern (none: steady), repeating or not, until the
  // time-out or VibrateStop.
  virtual HRESULT Vibrate(DWORD noteCount, const VIBRATENOTE* notes, BOOL repeat,
                          DWORD timeout) = 0;
  virtual HRESULT VibrateStop() = 0;
  // The shell's restart request: EWX_REBOOT restarts the device.
  virtual BOOL ExitWindowsEx(UINT flags, DWORD reserved) = 0;
  // The device path of a special folder (MAX_PATH characters).
  virtual BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create) = 0;
  // Opens a document with its default action.
  virtual BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) = 0;
};

}  // namespace corv
