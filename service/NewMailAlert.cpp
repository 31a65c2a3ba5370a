#include "service/NewMailAlert.h"

#include <cstdio>
#include <span>

#include "base/CompanionPath.h"
#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "service/StoreWatcher.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "store/NotificationStore.h"
#include "text/Utf.h"

namespace corv {
namespace {

constexpr DWORD kVibrationMs = 500;

// Starts the viewer beside the service library; its handles are not kept. A viewer
// that is missing or does not start is no error.
void StartViewer(const ServiceContext& service) {
  Kernel& kernel = *service.platform.kernel;
  std::u16string viewer = CompanionPath(service.libraryPath, names::kViewerProgram);
  PROCESS_INFORMATION started;
  if (kernel.CreateProcessW(viewer.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            nullptr, &started)) {
    // Dropped in reverse order: the thread's handle is closed first.
    KernelHandle process = OwnHandle(kernel, started.hProcess);
    KernelHandle thread = OwnHandle(kernel, started.hThread);
  }
}

// The one trace line of a notification volume that cannot be mounted: until it is
// mended or removed no notification can be recorded, so the cause is told.
void TraceMountFailure(const StoreWatcher& watcher, DWORD error) {
  char number[16];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(error));
  std::u16string line =
      std::u16string(u"Cannot mount ") + kNotificationVolume + u": error " + ToUtf16(number);
  if (error == ERROR_FILE_CORRUPT) line += u", the volume is damaged";
  if (error == ERROR_BAD_FORMAT) line += u", the file is not a database volume";
  line += u"\r\n";
  watcher.Service().platform.kernel->OutputDebugStringW(line.c_str());
}

// Records the message unless the store holds it already, and starts the viewer for a
// new record. Gives whether the message was recorded before; a store that cannot be
// mounted or opened records nothing and counts as not holding it.
bool RecordAndShow(const StoreWatcher& watcher, std::span<const std::uint8_t> entryId) {
  const ServiceContext& service = watcher.Service();
  const Platform& platform = service.platform;
  NotificationStore store(platform);
  if (!store.MountVolume()) {
    TraceMountFailure(watcher, platform.kernel->GetLastError());
    return false;
  }
  store.CreateDatabase();  // fails once the database exists
  if (!store.OpenDatabase(nullptr)) {
    store.UnmountVolume();
    return false;
  }
  bool duplicate = false;
  {
    NotificationStoreLock lock(store);
    duplicate = store.ContainsEntryId(entryId, [&watcher](std::span<const std::uint8_t> stored,
                                                          std::span<const std::uint8_t> wanted) {
      return watcher.SameEntry(static_cast<ULONG>(stored.size()), stored.data(),
                               static_cast<ULONG>(wanted.size()), wanted.data());
    });
    if (!duplicate) {
      NotificationRecord record;
      SYSTEMTIME now;
      platform.clock->GetLocalTime(&now);
      platform.clock->SystemTimeToFileTime(&now, &record.arrivalTime);
      record.accountName = watcher.accountName;
      record.entryId.assign(entryId.begin(), entryId.end());
      store.AppendRecord(record);  // a lost record still starts the viewer
      // Started under the lock, so that the viewer's first read waits for this record.
      StartViewer(service);
    }
    store.CloseDatabase();
  }
  store.CloseMutex();
  store.FreeReadBuffer();
  if (store.IsVolumeValid()) store.UnmountVolume();
  return duplicate;
}

// Plays the alert sound, unless the system volume is 0.
void PlaySound(const ServiceContext& service, SettingsRegistry& settingsKey) {
  DWORD volume = 0;
  {
    SettingsRegistry system(*service.platform.registry);
    if (system.OpenKey(HKEY_CURRENT_USER, settings::kSystemSoundKeyPath, settings::kAccess) ==
        ERROR_SUCCESS) {
      system.ReadDword(settings::kInitVol, &volume);
    }
  }
  if (volume == 0) return;
  char16_t sound[settings::kTextCapacity] = {};
  DWORD count = settings::kTextCapacity;
  settingsKey.ReadText(settings::kSound, sound, &count);
  std::u16string file = sound[0] != 0 ? std::u16string(sound)
                                      : CompanionPath(service.libraryPath, names::kDefaultSound);
  service.platform.shell->sndPlaySoundW(file.c_str(), SND_FILENAME | SND_ASYNC);
}

void Vibrate(const Platform& platform) {
  platform.shell->Vibrate(0, nullptr, TRUE, INFINITE);
  platform.kernel->Sleep(kVibrationMs);
  platform.shell->VibrateStop();
}

}  // namespace

void RaiseNewMailAlert(const StoreWatcher& watcher, ULONG cbEntryId, LPENTRYID entryId) {
  const ServiceContext& service = watcher.Service();
  SettingsRegistry settingsKey(*service.platform.registry);
  if (settingsKey.OpenSettingsKey() != ERROR_SUCCESS) return;
  DWORD alerts = 0;
  settingsKey.ReadDword(settings::kShowNotification, &alerts);
  if ((alerts & settings::kAlertWindow) != 0 &&
      RecordAndShow(watcher, BytesOf(cbEntryId, entryId))) {
    return;  // announced before: no sound and no vibration either
  }
  if ((alerts & settings::kAlertSound) != 0) PlaySound(service, settingsKey);
  if ((alerts & settings::kAlertVibrate) != 0) Vibrate(service.platform);
}

}  // namespace corv
