/*
 * Binds this process to a temporary device and logs on to its messaging, then gives tests short
 * ways to reach stores, folders and messages there. A lookup that fails records a test failure and
 * returns an empty object, so the test runs on and a later step may fail as a consequence.
 * Messages are made straight in the stores, while OpenStore goes through the logged-on session.
 * What a sink sees piles up in its record, and PumpUntil dispatches this thread's queue until a
 * condition over such state holds.
 */
#include "support/MessagingFixture.h"

#include <unistd.h>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "platform/MessageQueue.h"
#include "support/WaitUntil.h"
#include "text/Utf.h"

namespace corv::test {

// Answers for two interfaces and adds a reference for the caller on success; for another id the
// out-pointer is cleared, so that no stale pointer is used.
HRESULT RecordingSink::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IMAPIAdviseSink) {
    *object = static_cast<IMAPIAdviseSink*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Each notification is read as an object notification, whatever its event type. A batch of three
// makes three entries, each with batchSize 3, so a test can tell one batch from three single
// calls. The ids are copied because the pointers are the caller's.
ULONG RecordingSink::OnNotify(ULONG count, LPNOTIFICATION notifications) {
  for (ULONG i = 0; i < count; ++i) {
    const OBJECT_NOTIFICATION& object = notifications[i].info.obj;
    auto bytes = [](ULONG size, LPENTRYID id) {
      auto span = device::EntryIdBytes(size, id);
      return device::EntryId(span.begin(), span.end());
    };
    seen.push_back(
        {count, notifications[i].ulEventType, object.ulObjType,
         bytes(object.cbEntryID, object.lpEntryID), bytes(object.cbParentID, object.lpParentID),
         bytes(object.cbOldParentID, object.lpOldParentID), static_cast<DWORD>(::gettid())});
  }
  return 0;
}

// The members are built in the order of their declaration: the folder first, the device on its
// path, the logon on that device's messaging. They go in reverse, so the logon ends while the
// folder still exists. The device pointer is not owned.
MessagingFixture::MessagingFixture(std::vector<std::u16string> accounts)
    : temp(std::move(accounts)),
      device(&device::BindThisDevice(temp.Path(), "corv_tests")),
      logon(device->Messaging()) {
  HRESULT result = logon.Logon();
  EXPECT_EQ(result, S_OK);
}

MessagingFixture::~MessagingFixture() = default;

// The result has two layers, whether the lookup worked and whether it found a store; both must
// hold before the inner value is read.
device::StoreInfo MessagingFixture::Store(const std::u16string& name) {
  auto store = Stores().FindStore(name);
  EXPECT_TRUE(store && *store) << "no store " << ToUtf8(name);
  return store && *store ? **store : device::StoreInfo{};
}

device::StoredObject MessagingFixture::Folder(const std::u16string& store,
                                              device::FolderRole role) {
  auto folder = Stores().Folder(Store(store).object.id, role);
  EXPECT_TRUE(folder && *folder);
  return folder && *folder ? **folder : device::StoredObject{};
}

ComPtr<IMsgStore> MessagingFixture::OpenStore(const std::u16string& name) {
  device::EntryId id = Store(name).object.entryId;
  ComPtr<IMsgStore> store;
  EXPECT_EQ(
      Session()->OpenMsgStore(0, static_cast<ULONG>(id.size()),
                              reinterpret_cast<LPENTRYID>(id.data()), nullptr, 0, store.Receive()),
      S_OK);
  return store;
}

device::StoredObject MessagingFixture::AddMessage(const device::StoredObject& folder,
                                                  const std::u16string& subject,
                                                  std::int64_t flags) {
  auto made =
      Stores().CreateMessage(folder.id, {device::Property::Text(PR_SUBJECT_W, subject),
                                         device::Property::Number(PR_MESSAGE_FLAGS, flags)});
  EXPECT_TRUE(made) << made.ErrorMessage();
  return made ? *made : device::StoredObject{};
}

// Waiting for the ready text keeps a test from making changes before the watcher has advised. The
// arguments are taken by value because CreateProcessW wants a writable buffer.
std::unique_ptr<ProbeProcess> MessagingFixture::StartAdviseWatcher(std::u16string arguments) {
  KernelHarness::Install(temp, "corv_advise_watcher", "Windows/AdviseWatcher.exe");
  PROCESS_INFORMATION information;
  if (!device->Kernel().CreateProcessW(u"\\Windows\\AdviseWatcher.exe", arguments.data(), nullptr,
                                       nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                       &information)) {
    return nullptr;
  }
  auto watcher = std::make_unique<ProbeProcess>(device->Kernel(), information);
  if (!WaitForDebugText(temp, "advise-watcher ready")) return nullptr;
  return watcher;
}

bool MessagingFixture::PumpUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit) {
  MessageQueue& queue = device->Queues();
  // Handles what is queued, checking after each message; waits only when it is empty.
  return WaitUntil(
      [&] {
        // The condition is tested before the first peek, so one that already holds dispatches
        // nothing. If it comes true after the second of five messages, the other three stay queued
        // for a later call.
        MSG message;
        while (!done()) {
          if (!queue.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
          queue.DispatchMessageW(&message);
        }
        return true;
      },
      limit, std::chrono::milliseconds(2));
}

}  // namespace corv::test
