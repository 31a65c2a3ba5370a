// Mutexes: ownership per thread and recursive, in one process; named mutexes across
// real processes of one device: time-outs, abandonment by a killed owner, and the
// life of a name.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/KernelHarness.h"

namespace corv::test {
namespace {

// The probe command lines and debug texts below spell this name out again, so a change here must
// be made there too.
constexpr char16_t kSettingsMutex[] = u"{266CB5A0-253F-4d4f-AB01-B368E16C4FB5}";

// The result of waiting on the mutex from another thread, with no time to wait.
DWORD WaitFromAnotherThread(device::DeviceKernel& kernel, HANDLE mutex, BOOL* released = nullptr,
                            DWORD* releaseError = nullptr) {
  // No test expects WAIT_FAILED, so a wait that never ran cannot pass as a result. The thread
  // writes to this local by reference, which the join keeps alive until it has finished.
  DWORD result = WAIT_FAILED;
  std::thread([&] {
    result = kernel.WaitForSingleObject(mutex, 0);
    // Without released, a successful wait is not undone: the thread ends owning the mutex and the
    // next waiter would get WAIT_ABANDONED. Callers that go on using the mutex after a successful
    // wait pass released.
    if (released != nullptr) {
      *released = kernel.ReleaseMutex(mutex);
      // In Win32 the last error belongs to the calling thread, so it is read here and not by the
      // caller after the join.
      if (releaseError != nullptr) *releaseError = kernel.GetLastError();
    }
  }).join();
  return result;
}

// The parameter is the name given to CreateMutexW, nullptr for an unnamed mutex, so each rule is
// checked for both kinds.
class MutexOwnership : public testing::TestWithParam<const char16_t*> {};

TEST_P(MutexOwnership, IsPerThreadAndRecursive) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, GetParam());
  ASSERT_NE(mutex, nullptr);

  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // This raises the owner's count to 2. INFINITE is deliberate: a mutex that was not recursive
  // would hang here.
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0) << "the owner waits again";
  // Starts as the opposite of what is expected, so that FALSE can only come from ReleaseMutex.
  BOOL released = TRUE;
  DWORD releaseError = 0;
  EXPECT_EQ(WaitFromAnotherThread(kernel, mutex, &released, &releaseError), WAIT_TIMEOUT);
  EXPECT_EQ(released, FALSE) << "a thread that does not own it cannot release it";
  EXPECT_EQ(releaseError, static_cast<DWORD>(ERROR_NOT_OWNER));

  // Two waits need two releases: the count goes from 2 to 1, which still shuts out the other
  // thread, then to 0. The third release finds no owner and is refused.
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  EXPECT_EQ(WaitFromAnotherThread(kernel, mutex), WAIT_TIMEOUT) << "still owned once";
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), FALSE) << "released more often than taken";
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  // The other thread releases what it took, which shows that the refused third release did not
  // spoil the count.
  released = FALSE;
  EXPECT_EQ(WaitFromAnotherThread(kernel, mutex, &released), WAIT_OBJECT_0);
  EXPECT_EQ(released, TRUE);
  EXPECT_EQ(kernel.CloseHandle(mutex), TRUE);
}

TEST_P(MutexOwnership, InitialOwnerOwnsAtCreation) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  HANDLE mutex = kernel.CreateMutexW(nullptr, TRUE, GetParam());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitFromAnotherThread(kernel, mutex), WAIT_TIMEOUT);
  // Creation as initial owner counts as one wait, so one release frees the mutex.
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  EXPECT_EQ(WaitFromAnotherThread(kernel, mutex), WAIT_OBJECT_0);
  kernel.CloseHandle(mutex);
}

TEST_P(MutexOwnership, IsAbandonedWhenItsOwningThreadEnds) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, GetParam());
  ASSERT_NE(mutex, nullptr);
  // Ends owning it, twice over: nothing is left owned by a thread that has gone.
  DWORD taken = WAIT_FAILED;
  std::thread([&] {
    // Only the first result is kept. The second wait brings the count to 2, and the thread ends
    // without releasing either.
    taken = kernel.WaitForSingleObject(mutex, 0);
    kernel.WaitForSingleObject(mutex, 0);
  }).join();
  ASSERT_EQ(taken, WAIT_OBJECT_0);
  // WAIT_ABANDONED still hands over ownership, so it needs a release just as WAIT_OBJECT_0 does.
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "in order once owned again";
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);

  // A waiter that is already waiting when the owner ends gets it as abandoned; one
  // that released before it ended leaves nothing abandoned.
  HANDLE ownerEnds = kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Both events are manual-reset and start unset. This one tells the main thread that the owner
  // has the mutex; without it the main thread could take the mutex first and see nothing
  // abandoned.
  HANDLE owned = kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    kernel.WaitForSingleObject(mutex, 0);
    kernel.SetEvent(owned);
    kernel.WaitForSingleObject(ownerEnds, INFINITE);
  });
  ASSERT_EQ(kernel.WaitForSingleObject(owned, 10000), WAIT_OBJECT_0);
  kernel.SetEvent(ownerEnds);
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 10000), WAIT_ABANDONED);
  owner.join();
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  BOOL released = FALSE;
  EXPECT_EQ(WaitFromAnotherThread(kernel, mutex, &released), WAIT_OBJECT_0);
  EXPECT_EQ(released, TRUE);
  // The helper's thread has ended too, but it released first, so this wait returns WAIT_OBJECT_0
  // and not WAIT_ABANDONED.
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  kernel.CloseHandle(owned);
  kernel.CloseHandle(ownerEnds);
  kernel.CloseHandle(mutex);
}

// The last name has a slash, a space and a non-ASCII letter, which ObjectFileStem escapes when it
// makes a file name.
INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, MutexOwnership,
                         testing::Values(nullptr, kSettingsMutex, u"SYSTEM/Any name: \u00e9"));

TEST(NamedMutex, ThreadsOfOneProcessTakeTurns) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  // Plain ints on purpose: the mutex under test is their only guard while the threads run.
  int inside = 0;
  int mostInside = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        // Over 4 threads of 200 rounds the mutex changes hands up to 800 times. The limit turns a
        // lost wake-up into a failure instead of a hang.
        ASSERT_EQ(kernel.WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
        // Counted up before it is compared: a second thread inside at the same time could raise
        // the maximum to 2.
        mostInside = std::max(mostInside, ++inside);
        --inside;
        ASSERT_EQ(kernel.ReleaseMutex(mutex), TRUE);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mostInside, 1);
  kernel.CloseHandle(mutex);
}

TEST(NamedMutex, AlreadyExistsWhileAHandleIsOpenInThisProcess) {
  TempDevice device;
  KernelHarness harness(device);
  auto& kernel = harness.Kernel();
  // A stale error is planted first, so the ERROR_SUCCESS below must have been set by CreateMutexW
  // itself.
  kernel.SetLastError(ERROR_ALREADY_EXISTS);
  HANDLE first = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  // Both handles name one mutex: its owner may wait through either.
  EXPECT_EQ(kernel.WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // The count belongs to the mutex and not to a handle: two waits made it 2, and one release
  // through each handle brings it to 0.
  EXPECT_EQ(kernel.ReleaseMutex(first), TRUE);
  EXPECT_EQ(kernel.ReleaseMutex(second), TRUE);
  kernel.CloseHandle(first);
  kernel.CloseHandle(second);

  HANDLE again = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_SUCCESS))
      << "gone with its last handle";
  kernel.CloseHandle(again);
}

// Gives each test a device with the probe program installed, and a kernel in this process that
// shares the device with the probes. The members depend on each other in order: harness is built
// from device, and kernel refers into harness.
class NamedMutexAcrossProcesses : public testing::Test {
 protected:
  void SetUp() override { KernelHarness::InstallProbe(device); }
  TempDevice device;
  KernelHarness harness{device};
  device::DeviceKernel& kernel = harness.Kernel();
};

TEST_F(NamedMutexAcrossProcesses, TimesOutWhileOwnedElsewhereAndIsAbandonedWhenTheOwnerIsKilled) {
  auto owner = harness.StartProbe(u"own {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  // The probe runs on its own time; going on before it reports ownership could let this process
  // create and take the mutex first.
  ASSERT_TRUE(WaitForDebugText(device, "owned {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} 0"));

  // Opened before the kill on purpose: this handle keeps the name alive when the owner dies, so
  // the abandonment can be seen. ANameCreatedAnewIsNotAbandoned shows the outcome without it.
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);

  owner->Kill();
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 10000), WAIT_ABANDONED);
  // The waiter owns it now, and the next owner finds it in order.
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  kernel.CloseHandle(mutex);
}

TEST_F(NamedMutexAcrossProcesses, AWaiterAlreadyWaitingWhenTheOwnerIsKilledGetsItAbandoned) {
  auto owner = harness.StartProbe(u"own {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  ASSERT_TRUE(WaitForDebugText(device, "owned {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} 0"));
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  ASSERT_NE(mutex, nullptr);
  // Atomic because it is read below while the waiter may still write it. WAIT_FAILED stands for a
  // wait that has not returned.
  std::atomic<DWORD> taken{WAIT_FAILED};
  std::thread waiter([&] { taken = kernel.WaitForSingleObject(mutex, 20000); });
  // Gives the waiter time to be inside its wait before the owner is killed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(taken.load(), static_cast<DWORD>(WAIT_FAILED)) << "the waiter had it while owned";
  ::kill(owner->Pid(), SIGKILL);
  waiter.join();
  owner->Kill();
  EXPECT_EQ(taken.load(), static_cast<DWORD>(WAIT_ABANDONED));
  // There is no release here: the waiter's thread took the mutex, and this thread never owned it.
  kernel.CloseHandle(mutex);
}

// The probe process is still alive, so its death cannot be what frees the mutex: ownership must
// end with the thread.
TEST_F(NamedMutexAcrossProcesses, IsAbandonedWhenTheOwningThreadEndsInAProcessThatRuns) {
  auto owner = harness.StartProbe(u"own-in-thread {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  ASSERT_TRUE(
      WaitForDebugText(device, "thread ended owning {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} 0"));
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 10000), WAIT_ABANDONED);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  kernel.CloseHandle(mutex);
}

TEST_F(NamedMutexAcrossProcesses, PassesToAWaiterWhenTheOwnerReleases) {
  // Created before the probe starts, so the name is there for it. Being manual-reset, the event
  // stays set even if the probe comes to wait on it late.
  HANDLE release = kernel.CreateEventW(nullptr, TRUE, FALSE, u"ReleaseNow");
  auto owner = harness.StartProbe(u"own-until {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} ReleaseNow");
  ASSERT_TRUE(WaitForDebugText(device, "owned {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}"));
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);

  // Waiting without limit is served by a blocking lock; it ends when the owner lets go.
  std::thread setter([&] { kernel.SetEvent(release); });
  // WAIT_OBJECT_0 tells a proper release from an owner that merely ended, which would give
  // WAIT_ABANDONED.
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(owner->WaitForExit(), 0u) << "the owner released it";
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  kernel.CloseHandle(mutex);
  kernel.CloseHandle(release);
}

TEST_F(NamedMutexAcrossProcesses, NameLivesWhileAnyProcessHoldsAHandle) {
  // Another process holds it: it exists, also after this process closed its handle.
  auto holder = harness.StartProbe(u"hold {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  ASSERT_TRUE(WaitForDebugText(device, "holding {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} 0"));
  // The handle is closed before the error is read, so this relies on a successful CloseHandle
  // leaving the last error as CreateMutexW set it.
  kernel.CloseHandle(kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  kernel.CloseHandle(kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // The holder is killed: the name goes with it.
  holder->Kill();
  // This handle is kept open, unlike those above, since it alone must keep the name for the next
  // probe.
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // This process holds it now; another process sees it existing.
  auto second = harness.StartProbe(u"hold {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  // 183 is ERROR_ALREADY_EXISTS, where the first holder reported 0.
  EXPECT_TRUE(WaitForDebugText(device, "holding {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} 183"));
  // Both holders must be gone before the next step, or the name would outlive the probe that opens
  // and closes it.
  kernel.CloseHandle(mutex);
  second->Kill();

  // A process that opened and closed it leaves no name behind, while it still runs.
  auto closer = harness.StartProbe(u"open-close {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  ASSERT_TRUE(WaitForDebugText(device, "closed {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}"));
  kernel.CloseHandle(kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(NamedMutexAcrossProcesses, ANameCreatedAnewIsNotAbandoned) {
  // The owner dies holding the mutex and no other process has it open: the name is
  // gone, and whoever creates it next finds it unowned and in order.
  auto owner = harness.StartProbe(u"own {266CB5A0-253F-4d4f-AB01-B368E16C4FB5}");
  ASSERT_TRUE(WaitForDebugText(device, "owned {266CB5A0-253F-4d4f-AB01-B368E16C4FB5} 0"));
  owner->Kill();
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, kSettingsMutex);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // WAIT_OBJECT_0 and not WAIT_ABANDONED: the dead owner's state went with the name.
  EXPECT_EQ(kernel.WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.ReleaseMutex(mutex), TRUE);
  kernel.CloseHandle(mutex);
}

}  // namespace
}  // namespace corv::test
