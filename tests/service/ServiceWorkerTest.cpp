// The service's worker on a device in this process: the shell-ready test, the setup,
// the message loop on a thread of its own and the teardown; a stop that comes while
// a batch is being handled.
#include "service/ServiceWorker.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/MessageQueue.h"
#include "settings/SettingsKey.h"
#include "support/ServiceFixture.h"
#include "support/WaitUntil.h"

namespace corv {
namespace {

using device::FolderRole;

class ServiceWorkerTest : public test::ServiceFixture {
 protected:
  void SetUp() override { SetSetting(settings::kShowNotification, settings::kAlertWindow); }

  void MakeShellEvent(bool set) {
    Kernel& kernel = device->Kernel();
    shellReady = OwnHandle(
        kernel, kernel.CreateEventW(nullptr, TRUE, set ? TRUE : FALSE, names::kShellReadyEvent));
    ASSERT_TRUE(shellReady);
  }

  // Waits until the notification store holds count records.
  bool WaitForRecords(std::size_t count) {
    test::WaitUntil([&] { return Records().size() >= count; }, std::chrono::seconds(10),
                    std::chrono::milliseconds(10));
    return Records().size() == count;
  }

  void WaitUntilLooping() { ServiceFixture::WaitUntilLooping(worker); }

  // Waits until the worker thread has ended: its queue goes with it.
  bool WaitUntilEnded() {
    return test::WaitUntil([&] { return !device->Queues().PostCall(worker.ThreadId(), [] {}); },
                           std::chrono::seconds(10), std::chrono::milliseconds(5));
  }

  // Starts the worker again and sends mail to "Home": once that is handled, mail that
  // came before it would have been handled too, had anything watched.
  void StartAgainWithMailAfter() {
    worker.Start(device->GetPlatform(), test::kServiceLibrary);
    WaitUntilLooping();
    NewMail(u"Home");
  }

  device::StoredObject NewMail(const std::u16string& account = u"Work") {
    return AddMessage(Folder(account, FolderRole::Inbox), u"Hello");
  }

  KernelHandle shellReady;
  // Last: a worker still running stops before the rest goes.
  ServiceWorker worker;
};

TEST_F(ServiceWorkerTest, TheWorkerIdlesUnlessTheShellIsReady) {
  // No event at all.
  EXPECT_EQ(RunServiceWorker(service), 0u);
  // An event that is not set yet.
  MakeShellEvent(false);
  EXPECT_EQ(RunServiceWorker(service), 0u);
  // Set: the worker subscribes, pumps until the quit message and tears down.
  device->Kernel().SetEvent(shellReady.Get());
  device->Queues().PostQuitMessage(0);
  EXPECT_EQ(RunServiceWorker(service), 1u);
  NewMail();
  MSG message;
  while (device->Queues().PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    device->Queues().DispatchMessageW(&message);
  }
  EXPECT_TRUE(Records().empty());
}

TEST_F(ServiceWorkerTest, AStartBeforeTheShellIsReadyStaysIdleUntilStartedAgain) {
  MakeShellEvent(false);
  worker.Start(device->GetPlatform(), test::kServiceLibrary);
  EXPECT_TRUE(worker.IsRecorded());
  ASSERT_TRUE(WaitUntilEnded());
  EXPECT_TRUE(worker.IsRecorded()) << "an idle worker stays recorded until stopped";
  // The shell comes up later: the idle worker does not notice.
  device->Kernel().SetEvent(shellReady.Get());
  worker.Stop();
  EXPECT_FALSE(worker.IsRecorded());
  NewMail();
  worker.Start(device->GetPlatform(), test::kServiceLibrary);
  WaitUntilLooping();
  NewMail(u"Home");
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Records()[0].accountName, u"Home");
}

TEST_F(ServiceWorkerTest, StartedTheWorkerWatchesUntilItIsStopped) {
  MakeShellEvent(true);
  worker.Stop();  // nothing recorded yet: nothing to do
  worker.Start(device->GetPlatform(), test::kServiceLibrary);
  // A second start while a worker is recorded starts no second one.
  worker.Start(device->GetPlatform(), test::kServiceLibrary);
  WaitUntilLooping();
  NewMail();
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Traces(), test::AlertTraces(fnevObjectCreated)) << "one worker, one handling";
  worker.Stop();
  worker.Stop();
  EXPECT_FALSE(worker.IsRecorded());

  // Torn down: nothing watches any more.
  NewMail();
  StartAgainWithMailAfter();
  ASSERT_TRUE(test::WaitUntil([&] {
    auto accounts = RecordedAccounts();
    return !accounts.empty() && accounts.front() == u"Home";
  }));
  EXPECT_EQ(RecordedAccounts(), (std::vector<std::u16string>{u"Home", u"Work"}));
}

TEST_F(ServiceWorkerTest, AStopWhileABatchIsHandledWaitsForItAndEndsCleanly) {
  MakeShellEvent(true);
  SetSetting(settings::kShowNotification, settings::kAlertVibrate);
  worker.Start(device->GetPlatform(), test::kServiceLibrary);
  WaitUntilLooping();
  NewMail();
  ASSERT_TRUE(temp.WaitForEvents("VibrateStart", 1));
  // More mail is on its way while the worker vibrates; the stop comes after it.
  NewMail(u"Home");
  worker.Stop();
  auto effects = EventsAmong({"VibrateStart", "VibrateStop"});
  ASSERT_GE(effects.size(), 2u);
  EXPECT_EQ(effects.back(), "VibrateStop") << "the stop waited for the batch";
  std::size_t after = effects.size();
  std::size_t stops = temp.Events("VibrateStop").size();
  NewMail();
  StartAgainWithMailAfter();
  ASSERT_TRUE(temp.WaitForEvents("VibrateStop", stops + 1));
  EXPECT_EQ(EventsAmong({"VibrateStart", "VibrateStop"}).size(), after + 2)
      << "only the mail after the new start vibrated";
}

}  // namespace
}  // namespace corv
