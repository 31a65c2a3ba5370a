// The notification store under the service and the viewer: the new-mail alert with
// many records pending, and the viewer's delete-all against one delete.
#include <memory>

#include "bench/BenchDevice.h"
#include "device/system/messaging/EntryId.h"
#include "service/NewMailAlert.h"
#include "settings/SettingsKey.h"

namespace corv::bench {
namespace {

using device::FolderRole;

// A device with the store open and `pending` records of other messages in it, kept
// from one run of a benchmark to the next with the same count.
struct PendingStore {
  explicit PendingStore(std::size_t pending)
      : pending(pending), store(device.device->GetPlatform()) {
    device.SetSetting(settings::kShowNotification, settings::kAlertWindow);
    store.MountVolume();
    store.CreateDatabase();
    store.OpenDatabase(nullptr);
    for (std::size_t i = 0; i < pending; ++i) Append(i);
  }

  // A record of another message, older than any the alert writes.
  void Append(std::size_t age) {
    NotificationRecord record;
    std::uint64_t ticks = 130000000000000000ull - age * 10000000ull;
    record.arrivalTime = FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    record.accountName = u"Work";
    record.entryId = device::NewEntryId(MAPI_MESSAGE);
    store.AppendRecord(record);
  }

  // Committed at once (the count ends the run), so that the next alert's time holds
  // none of it.
  void DeleteNewest() {
    store.DeleteRecord(store.SeekFirst());
    store.CountRecords();
  }

  std::size_t pending;
  BenchDevice device;
  NotificationStore store;
};

std::unique_ptr<PendingStore> kept;

PendingStore& StoreWith(std::size_t pending) {
  if (!kept || kept->pending != pending) {
    kept.reset();
    kept = std::make_unique<PendingStore>(pending);
  }
  return *kept;
}

void BM_NewMailAlert(benchmark::State& state) {
  PendingStore& pending = StoreWith(static_cast<std::size_t>(state.range(0)));
  BenchDevice& device = pending.device;
  auto watcher = device.Watcher(u"Work");
  device::EntryId message =
      device.AddMessage(device.Folder(u"Work", FolderRole::Inbox), u"Hello").entryId;
  for (auto _ : state) {
    RaiseNewMailAlert(*watcher, static_cast<ULONG>(message.size()),
                      reinterpret_cast<LPENTRYID>(message.data()));
    state.PauseTiming();
    pending.DeleteNewest();  // the next alert finds the same records
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewMailAlert)->Apply([](auto* b) {
  Measured(b, 3)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000);
});

constexpr std::size_t kDeleted = 1000;

// Both deletes are measured until their commit: the count of records is a call that
// commits the run of deletes before it.

// The viewer's "Messaging": every record, first to last.
void BM_DeleteAll(benchmark::State& state) {
  PendingStore& pending = StoreWith(0);
  NotificationStore& store = pending.store;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < kDeleted; ++i) pending.Append(i);
    store.LockStore();
    state.ResumeTiming();
    for (CEOID record = store.SeekFirst(); record != 0; record = store.SeekFirst())
      store.DeleteRecord(record);
    store.UnlockStore();
    benchmark::DoNotOptimize(store.CountRecords());
  }
}
BENCHMARK(BM_DeleteAll)->Apply([](auto* b) { Measured(b, 3)->Iterations(2); });

// The viewer's "Ignore": one record among as many.
void BM_DeleteOne(benchmark::State& state) {
  PendingStore& pending = StoreWith(kDeleted);
  NotificationStore& store = pending.store;
  for (auto _ : state) {
    store.LockStore();
    store.DeleteRecord(store.SeekFirst());
    store.UnlockStore();
    benchmark::DoNotOptimize(store.CountRecords());
    state.PauseTiming();
    pending.Append(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteOne)->Apply([](auto* b) { Measured(b, 5); });

}  // namespace

void ReleaseKeptDevices() { kept.reset(); }

}  // namespace corv::bench
