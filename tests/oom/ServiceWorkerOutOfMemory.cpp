// The service worker's setup with the n-th allocation of its thread failing, for
// every n until a setup needs no refusal: the worker runs its loop with the
// watchers it made, each one subscribed to its store, tears them all down again
// and logs off; nothing is thrown out of the worker and nothing leaks (the
// sanitizer build checks that, and that no store notifies a watcher gone).
#include <gtest/gtest.h>

#include "ThresholdAllocator.h"
#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/MessageQueue.h"
#include "service/ServiceWorker.h"
#include "settings/SettingsKey.h"
#include "support/ServiceFixture.h"

namespace corv::test {
namespace {

using device::FolderRole;

class ServiceWorkerOutOfMemory : public ServiceFixture {};

TEST_F(ServiceWorkerOutOfMemory, TheWorkerRunsWithTheWatchersItMade) {
  SetSetting(settings::kShowNotification, settings::kAlertWindow);
  Kernel& kernel = device->Kernel();
  KernelHandle shellReady =
      OwnHandle(kernel, kernel.CreateEventW(nullptr, TRUE, TRUE, names::kShellReadyEvent));
  ASSERT_TRUE(shellReady);
  const device::StoredObject inbox = Folder(u"Work", FolderRole::Inbox);
  EXPECT_GT(RunAtEveryThreshold([&](long allowed) {
              SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
              // The loop ends at once; mail that came before it is announced to
              // whichever watchers the setup made.
              AddMessage(inbox, u"Hello");
              device->Queues().PostQuitMessage(0);
              DWORD result = 0;
              ArmedRun run = RunArmed(allowed, [&] { result = RunServiceWorker(service); });
              EXPECT_EQ(result, 1u);
              // A store that still held a watcher of this run would notify it now.
              AddMessage(inbox, u"After");
              return run;
            }),
            0);
}

}  // namespace
}  // namespace corv::test
