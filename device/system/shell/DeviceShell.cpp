/*
 * Answers a program's shell calls from the device's file tree and journal. Sounds, vibration and
 * program launches are written to the journal, sounds and launches before their file is checked,
 * so that failed attempts show there too. Paths go through the device root before the host's file
 * system is touched. Only a restart is sent to the device host as a request.
 */
#include "device/system/shell/DeviceShell.h"

#include <algorithm>
#include <thread>

#include "device/system/control/HostProtocol.h"
#include "device/system/shell/WaveFile.h"
#include "platform/Files.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// The longest a synchronous sound holds its caller.
constexpr std::chrono::milliseconds kLongestSound{10000};

// Gives device paths, not host paths; null marks a folder that is not supported, which the caller
// reports as an invalid parameter.
const char16_t* SpecialFolder(int folder) {
  switch (folder) {
    case CSIDL_PERSONAL:
      return u"\\My Documents";
    case CSIDL_STARTUP:
      return u"\\Windows\\StartUp";
    case CSIDL_APPDATA:
      return u"\\Application Data";
    case CSIDL_WINDOWS:
      return u"\\Windows";
    case CSIDL_PROGRAM_FILES:
      return u"\\Program Files";
    default:
      return nullptr;
  }
}

}  // namespace

DeviceShell::DeviceShell(const DeviceRoot& root, Journal& journal, HostRequests& host,
                         Kernel& kernel)
    : root(root), journal(journal), host(host), kernel(kernel) {}

BOOL DeviceShell::sndPlaySoundW(LPCWSTR sound, UINT flags) {
  std::u16string_view file = WideView(sound);
  journal.Write("PlaySound", {{"file", ToUtf8(file)}, {"flags", flags}});
  // This local is the file's path on the host machine and hides the member host for the rest of
  // the method.
  auto host = root.ToHostPath(file);
  auto duration = host ? WaveDuration(*host) : std::nullopt;
  if (!duration) return FALSE;
  // A synchronous call holds its thread for the sound's length, up to the limit: a 3-second file
  // takes 3 seconds, a 12-second one 10. With SND_ASYNC it returns at once.
  if ((flags & SND_ASYNC) == 0) std::this_thread::sleep_for(std::min(*duration, kLongestSound));
  return TRUE;
}

HRESULT DeviceShell::Vibrate(DWORD, const VIBRATENOTE*, BOOL, DWORD) {
  journal.Write("VibrateStart");
  return S_OK;
}

HRESULT DeviceShell::VibrateStop() {
  journal.Write("VibrateStop");
  return S_OK;
}

BOOL DeviceShell::ExitWindowsEx(UINT flags, DWORD) {
  // Only a reboot is supported; other flags are refused before anything reaches the host.
  if ((flags & EWX_REBOOT) == 0) {
    kernel.SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ControlMessage answer =
      host.Send(host_protocol::ToJson(host_protocol::HostCommand{host_protocol::kRestart}));
  if (!Succeeded(answer)) {
    kernel.SetLastError(FailureCode(answer));
    return FALSE;
  }
  return TRUE;
}

BOOL DeviceShell::SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL create) {
  const char16_t* special = SpecialFolder(folder);
  if (special == nullptr || path == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Creating the folder is best effort: an error is dropped and the path is still given.
  if (create) {
    auto host = root.ToHostPath(special);
    std::error_code ignored;
    if (host) std::filesystem::create_directories(*host, ignored);
  }
  // The buffer has no size parameter, so the caller must provide room for MAX_PATH characters.
  CopyTruncated(special, path, MAX_PATH);
  return TRUE;
}

BOOL DeviceShell::ShellExecuteEx(SHELLEXECUTEINFOW* info) {
  if (info == nullptr || info->lpFile == nullptr) {
    kernel.SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string_view file = WideView(info->lpFile);
  journal.Write("ShellExecute", {{"file", ToUtf8(file)}});
  auto host = root.ToHostPath(file);
  std::error_code ignored;
  // The error code overload keeps a file system error from throwing; such an error counts as a
  // missing file.
  if (!host || !std::filesystem::is_regular_file(*host, ignored)) {
    kernel.SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

}  // namespace corv::device
