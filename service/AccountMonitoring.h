// The service's account monitoring setup, run once by the worker before its message
// loop: it reads which accounts send at once, logs on to messaging and subscribes a
// StoreWatcher to every store but "SMS" and "MMS". Runs on the worker thread; the
// watchers' notifications come later, through the worker's loop.
#pragma once

#include <string>
#include <vector>

#include "messaging/MessagingLogon.h"
#include "service/ServiceContext.h"
#include "service/StoreWatcher.h"
#include "settings/SettingsFile.h"

namespace corv {

// The names of the auto-send accounts, in document order. False when the settings
// file's lock was not had within waitLimit; any other failure gives no names.
bool ReadAutoSendNames(const ServiceContext& service, DWORD waitLimit,
                       std::vector<std::u16string>& names);

// Logs logon on and fills watchers. E_FAIL when the settings file's lock was not had
// in time (then nothing is logged on or watched), else S_OK, also when the logon or
// the store table failed.
HRESULT SetUpAccountMonitoring(const ServiceContext& service, MessagingLogon& logon,
                               WatcherList& watchers, DWORD waitLimit = kSettingsFileWaitLimit);

}  // namespace corv
