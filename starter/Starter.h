// CVSvcStart's two jobs, chosen by its command line: started by the scheduler with
// "AppRunAtTime" it requests a send/receive of every queued account; started any
// other way it brings the background service in line with the stop flag.
#pragma once

#include <string_view>

#include "platform/Platform.h"

namespace corv {

class SettingsRegistry;

// The whole run; its result is the program's exit code, 0 in every case.
int RunStarter(const Platform& platform, std::u16string_view commandLine);

// Every name of AccountQueue, in order, gets a send/receive request. The queue is
// left as it is, and the stop flag is not consulted.
void SyncQueuedAccounts(const Platform& platform, SettingsRegistry& settingsKey);

// Starts the service when activity is not stopped and it does not run; stops it when
// activity is stopped and it runs.
void ApplyServiceState(const Platform& platform, SettingsRegistry& settingsKey);

}  // namespace corv
