// MainDialog's two ways out that change what the system does: Start makes it active
// and restarts the background service on the settings just saved; Stop & Exit, once
// confirmed, saves, stops the service and sets the stop flag.
#include "base/SystemNames.h"
#include "config/ConfigResources.h"
#include "config/MainDialog.h"
#include "config/ShowMessage.h"
#include "platform/Services.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowShell.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "settings/SwapSystemMailSound.h"

namespace corv::config {

void MainDialog::StopRunningService() {
  HANDLE service = platform.services->GetServiceHandle(names::kServiceDeviceName, nullptr, nullptr);
  if (service != nullptr && service != INVALID_HANDLE_VALUE)
    platform.services->DeregisterService(service);
}

void MainDialog::StartCommand() {
  SettingsRegistry settingsKey(*platform.registry);
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
    settingsKey.WriteDword(settings::kDisable, 0);
    DWORD alerts = 0;
    settingsKey.ReadDword(settings::kShowNotification, &alerts);
    SwapSystemMailSound(*platform.registry, settingsKey, alerts);
  }
  // A running service is always restarted, so that it works from the file saved
  // here, and it starts only after the stop flag is cleared and the file written.
  StopRunningService();
  SaveAccountSettings();
  platform.services->ActivateService(names::kServiceName, 0);
  platform.dialogs->EndDialog(window, IDOK);
}

void MainDialog::StopAndExitCommand() {
  SettingsRegistry settingsKey(*platform.registry);
  DWORD disable = 0;
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS)
    settingsKey.ReadDword(settings::kDisable, &disable);
  // Already stopped: the program ends at once, without asking and without saving.
  if (disable != 0) {
    platform.dialogs->EndDialog(window, IDCANCEL);
    return;
  }
  if (ShowMessage(platform, resources, window, MAKEINTRESOURCEW(kStopQuestionString), u"Warning",
                  MB_YESNO | MB_ICONWARNING) != IDYES) {
    return;
  }
  SaveAccountSettings();
  StopRunningService();
  if (settingsKey.IsOpen()) {
    settingsKey.WriteDword(settings::kDisable, 1);
    SwapSystemMailSound(*platform.registry, settingsKey, 0);
  }
  platform.dialogs->EndDialog(window, IDCANCEL);
}

}  // namespace corv::config
