// The handle table, waits on threads, thread exit codes and the per-thread last
// error; a thread finding the same handle again without the table's lock.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "device/system/kernel/HandleTable.h"
#include "support/KernelHarness.h"

namespace corv::test {
namespace {

// Drives the kernel's handle calls on a temporary device and checks their results together with
// the last error they leave. Fixture tests get a new device, harness and kernel apiece. Threads
// made by CreateThread share a ThreadArguments block on the test's stack and are held back by its
// go event until the test sets it. The closing test leaves the kernel out and works on a
// HandleTable directly, with a weak pointer to see when a borrowed object is freed.
class KernelHandles : public testing::Test {
 protected:
  // Order matters: the harness is built on the device and the kernel reference comes from the
  // harness, and destruction runs the other way.
  TempDevice device;
  KernelHarness harness{device};
  device::DeviceKernel& kernel = harness.Kernel();
};

TEST_F(KernelHandles, UnknownHandlesFailWithInvalidHandle) {
  // Made and closed before the live mutex and event, so the closed cases hold only if its value is
  // not handed out again: a reused value would let "close twice" succeed.
  HANDLE closed = kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(kernel.CloseHandle(closed), TRUE);
  HANDLE mutex = kernel.CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE event = kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr);

  struct Case {
    const char* what;
    std::function<bool()> fails;
  } cases[] = {
      {"close null", [&] { return kernel.CloseHandle(nullptr) == FALSE; }},
      {"close INVALID_HANDLE_VALUE",
       [&] { return kernel.CloseHandle(INVALID_HANDLE_VALUE) == FALSE; }},
      {"close a made-up handle",
       [&] { return kernel.CloseHandle(reinterpret_cast<HANDLE>(0x1234)) == FALSE; }},
      {"close twice", [&] { return kernel.CloseHandle(closed) == FALSE; }},
      {"wait on a closed handle",
       [&] { return kernel.WaitForSingleObject(closed, 0) == WAIT_FAILED; }},
      {"set a mutex", [&] { return kernel.SetEvent(mutex) == FALSE; }},
      {"reset a mutex", [&] { return kernel.ResetEvent(mutex) == FALSE; }},
      {"release an event", [&] { return kernel.ReleaseMutex(event) == FALSE; }},
      {"exit code of an event",
       [&] {
         // Both calls must fail, and the last error checked in the loop is the one left by the
         // second.
         DWORD code = 0;
         return kernel.GetExitCodeThread(event, &code) == FALSE &&
                kernel.GetExitCodeProcess(event, &code) == FALSE;
       }},
  };
  for (const Case& c : cases) {
    // Clears the error of the case before, which would otherwise satisfy the check for a call that
    // set none.
    kernel.SetLastError(0);
    EXPECT_TRUE(c.fails()) << c.what;
    EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.what;
  }
  kernel.CloseHandle(mutex);
  kernel.CloseHandle(event);
}

TEST_F(KernelHandles, ValuesAreNeverNullOrInvalidAndNeverRepeat) {
  std::set<HANDLE> seen;
  // Closing a handle before the next is made gives the table the chance to reuse its value; insert
  // would then return false in second.
  for (int i = 0; i < 100; ++i) {
    HANDLE event = kernel.CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(event, nullptr);
    EXPECT_NE(event, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(seen.insert(event).second) << "handle value given twice";
    kernel.CloseHandle(event);
  }
}

TEST_F(KernelHandles, LastErrorIsPerThread) {
  kernel.SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenThere = 0;
  // The failing close runs on the other thread and join comes before the checks, so seenThere is
  // settled; this thread must still read its own ERROR_ACCESS_DENIED.
  std::thread([&] {
    kernel.CloseHandle(nullptr);
    seenThere = kernel.GetLastError();
  }).join();
  EXPECT_EQ(seenThere, static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The started thread gets a plain pointer to this, so the test that owns it must outlast the
// thread's use of it. done stays null where the thread handle itself is waited on, and seenId is
// written by WaitThenReturn42 alone.
struct ThreadArguments {
  device::DeviceKernel* kernel;
  HANDLE go;
  HANDLE done;
  DWORD seenId;
};

DWORD WaitThenReturn42(LPVOID parameter) {
  auto* arguments = static_cast<ThreadArguments*>(parameter);
  arguments->seenId = arguments->kernel->GetCurrentThreadId();
  arguments->kernel->WaitForSingleObject(arguments->go, INFINITE);
  return 42;
}

TEST_F(KernelHandles, ThreadHandlesWaitForTheThreadAndGiveItsExitCode) {
  ThreadArguments arguments{&kernel, kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr,
                            0};
  DWORD threadId = 0;
  HANDLE thread = kernel.CreateThread(nullptr, 0, WaitThenReturn42, &arguments, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(threadId, kernel.GetCurrentThreadId());

  // The thread cannot pass its wait while go is unset, so STILL_ACTIVE and the 20 ms time-out do
  // not depend on timing.
  DWORD code = 0;
  EXPECT_EQ(kernel.GetExitCodeThread(thread, &code), TRUE);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(kernel.WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

  kernel.SetEvent(arguments.go);
  EXPECT_EQ(kernel.WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(kernel.GetExitCodeThread(thread, &code), TRUE);
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(arguments.seenId, threadId) << "the id CreateThread gave is the thread's own";
  EXPECT_EQ(kernel.WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  kernel.CloseHandle(thread);
  kernel.CloseHandle(arguments.go);
}

// Reports through done, because the test has closed the thread handle and cannot wait on that.
DWORD AnswerWhenTold(LPVOID parameter) {
  auto* arguments = static_cast<ThreadArguments*>(parameter);
  arguments->kernel->WaitForSingleObject(arguments->go, INFINITE);
  arguments->kernel->SetEvent(arguments->done);
  return 0;
}

TEST_F(KernelHandles, AThreadRunsOnWhenItsHandleIsClosed) {
  ThreadArguments arguments{&kernel, kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr),
                            kernel.CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
  HANDLE thread = kernel.CreateThread(nullptr, 0, AnswerWhenTold, &arguments, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(kernel.CloseHandle(thread), TRUE);
  kernel.SetEvent(arguments.go);
  EXPECT_EQ(kernel.WaitForSingleObject(arguments.done, 10000), WAIT_OBJECT_0);
  kernel.CloseHandle(arguments.go);
  kernel.CloseHandle(arguments.done);
}

TEST_F(KernelHandles, CreateThreadRefusesWhatItCannotDo) {
  EXPECT_EQ(kernel.CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // AnswerWhenTold would dereference the null parameter if it ran, so the flag has to be refused
  // before a thread starts.
  EXPECT_EQ(kernel.CreateThread(nullptr, 0, AnswerWhenTold, nullptr, 0x4 /* suspended */, nullptr),
            nullptr);
  EXPECT_EQ(kernel.GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(KernelHandles, DebugOutputGoesToTheJournal) {
  kernel.OutputDebugStringW(u"Inbox Notification 0x00000001\r\n");
  auto events = device.Events("Debug");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value("text", ""), "Inbox Notification 0x00000001\r\n");
  EXPECT_EQ(events[0].value("process", ""), "test");
}

}  // namespace
}  // namespace corv::test

namespace corv::device {
namespace {

struct Counted final : KernelObject {
  DWORD Wait(const Deadline&) override { return WAIT_OBJECT_0; }
};

// A thread's last find is used again only while it holds: a handle closed by any
// thread is not found through it, and the object it borrowed lives until that
// thread lets it go.
TEST(HandleTableBorrow, ALastFindNeverOutlivesItsHandle) {
  HandleTable table;
  auto object = std::make_shared<Counted>();
  std::weak_ptr<Counted> watched = object;
  HANDLE handle = table.Insert(object, ObjectType::Event);
  // Leaves the table as sole owner, so watched shows when the table and the borrowing thread have
  // both let go.
  object.reset();

  EXPECT_TRUE(table.Borrow<Counted>(handle, ObjectType::Event));
  EXPECT_FALSE(table.Borrow<Counted>(handle, ObjectType::Mutex));
  EXPECT_EQ(table.Borrow<Counted>(handle, ObjectType::Event).object, watched.lock().get());

  // Closed by another thread: this thread's borrowed object lives on, but the
  // handle is not found again.
  std::thread([&] { EXPECT_TRUE(table.Remove(handle)); }).join();
  EXPECT_FALSE(watched.expired());
  // The failed lookup is also what drops this thread's hold, so the object expires between the two
  // checks around it.
  EXPECT_FALSE(table.Borrow<Counted>(handle, ObjectType::Event));
  EXPECT_TRUE(watched.expired());

  // Closed by the borrowing thread: the object goes at once.
  auto second = std::make_shared<Counted>();
  watched = second;
  // Moved in, since a pointer kept here would hold the object past Remove.
  handle = table.Insert(std::move(second), ObjectType::Event);
  EXPECT_TRUE(table.Borrow<Counted>(handle, ObjectType::Event));
  EXPECT_TRUE(table.Remove(handle));
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace corv::device
