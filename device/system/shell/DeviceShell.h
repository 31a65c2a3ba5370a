// DeviceShell: the device's sound, vibrator, restart request, special folders and
// document opening. Each act is written to the journal, which is how a user or a test
// hears the sound and feels the vibration; a sound played without SND_ASYNC takes as
// long as the wave file plays.
#pragma once

#include "device/system/Export.h"
#include "device/system/control/HostRequests.h"
#include "device/system/files/DeviceRoot.h"
#include "device/system/files/Journal.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"

namespace corv::device {

class CORV_SYSTEM_API DeviceShell final : public Shell {
 public:
  DeviceShell(const DeviceRoot& root, Journal& journal, HostRequests& host, Kernel& kernel);

  BOOL sndPlaySoundW(LPCWSTR sound, UINT flags) override;
  HRESULT Vibrate(DWORD noteCount, const VIBRATENOTE* notes, BOOL repeat, DWORD timeout) override;
  HRESULT VibrateStop() override;
  BOOL ExitWindowsEx(UINT flags, DWORD reserved) override;
  BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create) override;
  BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) override;

 private:
  const DeviceRoot& root;
  Journal& journal;
  HostRequests& host;
  Kernel& kernel;
};

}  // namespace corv::device
