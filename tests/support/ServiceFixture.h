// ServiceFixture: the background service's parts on a fresh device with the e-mail
// accounts "Work" and "Home": the settings key, the service as the library installed
// in "\Program Files\Corvane" sees itself, watchers over the device's stores, and
// what the service leaves behind: journal events and notification records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/system/kernel/DeviceKernel.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/registry/SqliteRegistry.h"
#include "service/ServiceContext.h"
#include "service/StoreWatcher.h"
#include "settings/SettingsRegistry.h"
#include "store/NotificationStore.h"
#include "support/MessagingFixture.h"

namespace corv::test {

inline constexpr const char16_t* kServiceLibrary = u"\\Program Files\\Corvane\\CorvSvc.dll";
inline constexpr const char16_t* kViewerPath = u"\\Program Files\\Corvane\\CorvN.exe";

class ServiceFixture : public MessagingFixture {
 protected:
  ServiceFixture();

  void SetSetting(const char16_t* name, DWORD value);
  void SetSetting(const char16_t* name, const char16_t* text);
  void RemoveSettingsKey();
  // Installs a small program of the build as the viewer.
  void InstallViewer();

  // A watcher over the named store as the setup makes it, without a subscription.
  std::unique_ptr<StoreWatcher> Watcher(const std::u16string& store, bool autoSend = false);
  // Hands the watcher one batch with one notification of the message in the folder.
  void Notify(StoreWatcher& watcher, ULONG event, const device::StoredObject& message,
              const device::StoredObject& folder, ULONG objectType = MAPI_MESSAGE);
  // A message with these properties in the folder, through the store's own calls.
  device::StoredObject AddMessageWith(const device::StoredObject& folder,
                                      const std::vector<device::Property>& properties);

  // The texts this process wrote to the debug output.
  std::vector<std::string> Traces() const;
  // The accounts of the send/receive requests, in order.
  std::vector<std::string> Synced() const;
  // The event names among these, in journal order.
  std::vector<std::string> EventsAmong(const std::vector<std::string>& names) const;
  // The notification store's records, newest first; none without its volume.
  std::vector<NotificationRecord> Records();

  ServiceContext service;
  SettingsRegistry settingsKey;
};

// The first trace line of a notification of the inbox: "Inbox Notification 0x00000004\r\n".
std::string InboxLine(ULONG event);
// The five trace lines of an inbox notification that raises the alert.
std::vector<std::string> AlertTraces(ULONG event);

}  // namespace corv::test
