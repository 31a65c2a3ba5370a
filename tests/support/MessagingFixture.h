// MessagingFixture: a test on a fresh device with e-mail accounts ("work" unless a
// derived fixture names others), this process bound to it and logged on to its
// messaging; with a sink that records the
// batches it receives, and a pump for this thread's message queue that stops when a
// condition holds or a time limit passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ComPtr.h"
#include "device/system/Device.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/EntryId.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "messaging/MessagingBuffers.h"
#include "messaging/MessagingLogon.h"
#include "support/KernelHarness.h"
#include "support/TempDevice.h"

namespace corv::test {

// One notification as a sink saw it, with the size of the batch it came in.
struct SeenNotification {
  std::size_t batchSize = 0;
  ULONG event = 0;
  ULONG objectType = 0;
  device::EntryId entryId;
  device::EntryId parentId;
  device::EntryId oldParentId;
  DWORD threadId = 0;
};

class RecordingSink final : public IMAPIAdviseSink {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  ULONG OnNotify(ULONG count, LPNOTIFICATION notifications) override;

  std::vector<SeenNotification> seen;
  ULONG references = 1;
};

class MessagingFixture : public testing::Test {
 protected:
  explicit MessagingFixture(std::vector<std::u16string> accounts = {u"work"});
  ~MessagingFixture() override;

  Messaging& Library() { return device->Messaging(); }
  IMAPISession* Session() { return logon.Session(); }
  device::SqliteMessageStores& Stores() { return **device->Messaging().Stores(); }
  device::StoreInfo Store(const std::u16string& name);
  device::StoredObject Folder(const std::u16string& store, device::FolderRole role);
  ComPtr<IMsgStore> OpenStore(const std::u16string& name);
  // A message made in the folder with the subject, through the store's own calls.
  device::StoredObject AddMessage(const device::StoredObject& folder, const std::u16string& subject,
                                  std::int64_t flags = 0);

  // The advise watcher (tests/fixtures) started on the device with "ACCOUNT COUNT",
  // once it has advised; none when it did not start or get that far.
  std::unique_ptr<ProbeProcess> StartAdviseWatcher(std::u16string arguments);

  // Pumps this thread's queue until done() holds or the limit passes; gives done().
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));

  TempDevice temp;
  device::Device* device;
  MessagingLogon logon;
};

}  // namespace corv::test
