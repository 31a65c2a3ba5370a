#include "starter/Starter.h"

#include <new>
#include <vector>

#include "base/SystemNames.h"
#include "platform/Messaging.h"
#include "platform/Services.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/TextList.h"
#include "text/WideText.h"

namespace corv {

int RunStarter(const Platform& platform, std::u16string_view commandLine) {
  SettingsRegistry settingsKey(*platform.registry);
  if (settingsKey.OpenSettingsKey() != ERROR_SUCCESS) return 0;
  try {
    // The whole text must match, so a command line with spaces around it is a plain run.
    if (EqualsIgnoreCase(commandLine, names::kScheduledCommandLine)) {
      SyncQueuedAccounts(platform, settingsKey);
    } else {
      ApplyServiceState(platform, settingsKey);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the run ends quietly. The accounts not yet synced stay queued,
    // as every name does, and go with the next window's end.
  }
  return 0;
}

void SyncQueuedAccounts(const Platform& platform, SettingsRegistry& settingsKey) {
  DWORD length = 0;
  if (settingsKey.ReadTextList(settings::kAccountQueue, nullptr, &length) != ERROR_SUCCESS) return;
  std::vector<char16_t> buffer(length, 0);
  DWORD count = length;
  // A failed read leaves the buffer zeroed, which holds no names.
  settingsKey.ReadTextList(settings::kAccountQueue, buffer.data(), &count);
  for (const auto& name : SplitTextList(std::u16string_view(buffer.data(), buffer.size()))) {
    platform.messaging->MailSyncMessages(name.c_str(), names::kSyncFlags);
  }
}

void ApplyServiceState(const Platform& platform, SettingsRegistry& settingsKey) {
  DWORD disable = 0;
  settingsKey.ReadDword(settings::kDisable, &disable);
  HANDLE service = platform.services->GetServiceHandle(names::kServiceDeviceName, nullptr, nullptr);
  bool running = service != nullptr && service != INVALID_HANDLE_VALUE;
  if (disable == 0 && !running) {
    platform.services->ActivateService(names::kServiceName, 0);
  } else if (disable != 0 && running) {
    platform.services->DeregisterService(service);
  }
}

}  // namespace corv
