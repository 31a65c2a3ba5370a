/*
 * Finds out what is running by asking the system each time, the service through its device handle
 * and the programs through their named mutexes. No state passes from one hook to the next, so each
 * can run without the others having run.
 */
#include "setup/InstallerHooks.h"

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/WindowManager.h"
#include "platform/WindowShell.h"
#include "store/NotificationStore.h"

namespace corv::setup {
namespace {

bool IsRunning(HANDLE service) { return service != nullptr && service != INVALID_HANDLE_VALUE; }

// Ends a running program through its instance lock and its window: the command 2,
// sent synchronously, is the one with which it ends its dialog.
void EndProgram(const Platform& platform, const char16_t* instanceMutex, const char16_t* title) {
  NamedMutex instance(*platform.kernel, instanceMutex);
  // Without a running copy the window is not looked for, so an unrelated dialog with the same
  // title is left alone.
  if (!instance.AlreadyExisted()) return;
  if (HWND window = platform.windows->FindWindowW(u"Dialog", title)) {
    platform.windows->SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
  }
}

}  // namespace

void StopServiceAndPrograms(const Platform& platform) {
  HANDLE service = platform.services->GetServiceHandle(names::kServiceDeviceName, nullptr, nullptr);
  if (IsRunning(service)) platform.services->DeregisterService(service);
  EndProgram(platform, names::kViewerInstanceMutex, names::kViewerCaption);
  EndProgram(platform, names::kConfigurationInstanceMutex, names::kConfigurationCaption);
}

void FinishInstallation(const Platform& platform, HWND parent) {
  int answer = platform.phoneShell->MessageBoxW(parent, kRestartQuestion, kSetupCaption,
                                                MB_ICONINFORMATION | MB_YESNO);
  // Any answer but Yes, including the 0 of a message box that failed, goes on to start the
  // service.
  if (answer == IDYES) {
    platform.shell->ExitWindowsEx(EWX_REBOOT, 0);
    return;
  }
  // Asked afresh so that a service already running is not activated a second time.
  HANDLE service = platform.services->GetServiceHandle(names::kServiceDeviceName, nullptr, nullptr);
  if (!IsRunning(service)) platform.services->ActivateService(names::kServiceName, 0);
}

void FinishRemoval(const Platform& platform) { platform.files->DeleteFileW(kNotificationVolume); }

}  // namespace corv::setup
