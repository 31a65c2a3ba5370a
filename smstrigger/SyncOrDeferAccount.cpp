/*
 * Decides whether an account syncs now or at the end of the sleep window. SyncOrDeferAccount reads
 * the sleep settings and asks SleepWindowEnd for a run time; when there is one,
 * AppendToAccountQueue stores the name and the starter is scheduled. The immediate sync is the
 * fallback, from a settings key that does not open to a queue that cannot be read. The name is
 * queued before the starter is scheduled, because the starter takes its accounts from that queue.
 */
#include "smstrigger/SyncOrDeferAccount.h"

#include <optional>
#include <string>
#include <vector>

#include "base/CompanionPath.h"
#include "base/FileTimeTicks.h"
#include "base/SystemNames.h"
#include "platform/Clock.h"
#include "platform/Messaging.h"
#include "platform/Services.h"
#include "settings/AccountQueue.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/TextList.h"
#include "text/WideText.h"

namespace corv {
namespace {

// now with its hour and minute replaced, its seconds kept and no milliseconds.
std::optional<std::int64_t> SameDayAt(Clock& clock, SYSTEMTIME now, unsigned hour,
                                      unsigned minute) {
  if (hour > 23 || minute > 59) return std::nullopt;
  now.wHour = static_cast<WORD>(hour);
  now.wMinute = static_cast<WORD>(minute);
  // Keeping the seconds means that at 23:15:30 a bound of 7:00 becomes 7:00:30, so the sync is set
  // within the minute in which the window ends.
  now.wMilliseconds = 0;
  FILETIME time;
  if (!clock.SystemTimeToFileTime(&now, &time)) return std::nullopt;
  return TicksOf(time);
}

}  // namespace

std::optional<FILETIME> SleepWindowEnd(Clock& clock, const SYSTEMTIME& now,
                                       const SleepWindow& window) {
  FILETIME nowTime;
  if (!clock.SystemTimeToFileTime(&now, &nowTime)) return std::nullopt;
  auto from = SameDayAt(clock, now, window.fromHour, window.fromMinute);
  auto until = SameDayAt(clock, now, window.untilHour, window.untilMinute);
  if (!from || !until) return std::nullopt;
  std::int64_t current = TicksOf(nowTime);
  // Both bounds are exclusive, and equal bounds take neither branch and so mean no window. With
  // 23:00 to 7:00, a sync asked for at 5:00 gets today's 7:00, one at 23:30 gets tomorrow's 7:00
  // and one at noon gets none.
  if (*from < *until) {
    if (*from < current && current < *until) return FileTimeOf(*until);
  } else if (*from > *until) {
    // The window crosses midnight: this morning's end, or tomorrow morning's.
    if (current < *until) return FileTimeOf(*until);
    if (*from < current) return FileTimeOf(*until + kTicksPerDay);
  }
  return std::nullopt;
}

bool AppendToAccountQueue(SettingsRegistry& settingsKey, std::u16string_view name) {
  std::optional<std::vector<std::u16string>> queue = ReadAccountQueue(settingsKey);
  if (!queue) return false;
  std::vector<std::u16string>& names = *queue;
  for (const auto& queued : names) {
    // A name already queued counts as success, so the caller still schedules the starter instead
    // of syncing at once.
    if (EqualsIgnoreCase(queued, name)) return true;
  }
  names.emplace_back(name);
  settingsKey.WriteTextList(settings::kAccountQueue, JoinTextList(names).c_str());
  return true;
}

void SyncOrDeferAccount(const Platform& platform, std::u16string_view libraryPath,
                        std::u16string_view name) {
  std::u16string account(name);
  SettingsRegistry settingsKey(*platform.registry);
  bool deferred = false;
  if (settingsKey.OpenSettingsKey() == ERROR_SUCCESS) {
    DWORD enableSleep = 0;
    DWORD sleepTime = 0;
    settingsKey.ReadDword(settings::kEnableSleep, &enableSleep);
    if (enableSleep != 0) settingsKey.ReadDword(settings::kSleepTime, &sleepTime);
    if (enableSleep != 0 && sleepTime != 0) {
      SYSTEMTIME now;
      platform.clock->GetLocalTime(&now);
      if (auto end = SleepWindowEnd(*platform.clock, now, SleepWindow::Unpack(sleepTime))) {
        // The conversion is tested before the append, so a time that cannot be converted leaves
        // the queue unchanged.
        SYSTEMTIME runTime;
        // Without memory for the queue the account is synced now rather than lost.
        if (platform.clock->FileTimeToSystemTime(&*end, &runTime) &&
            AppendToAccountQueue(settingsKey, account)) {
          std::u16string starter = CompanionPath(libraryPath, names::kStarterProgram);
          platform.scheduler->CeRunAppAtTime(starter.c_str(), &runTime);
          deferred = true;
        }
      }
    }
  }
  if (!deferred) platform.messaging->MailSyncMessages(account.c_str(), names::kSyncFlags);
}

}  // namespace corv
