// Windows across the processes of a device: a second process finds this process's
// dialog by class and title and ends it with command 2, getting its answer; this
// process reaches a probe program's windows (sent messages answered while the
// probe sends back, texts both ways, posted messages, a pointer refused, the
// foreground with the low bit); a dead process's windows are never found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <thread>

#include "base/UniqueResource.h"
#include "device/system/control/ControlSocket.h"
#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/peers/WindowRegistry.h"
#include "device/system/window/ThreadCall.h"
#include "device/system/window/WindowSystem.h"
#include "platform/Kernel.h"
#include "platform/WindowDialogs.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/SampleDialog.h"
#include "support/SampleResources.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

constexpr UINT kRelay = WM_APP + 1;
constexpr UINT kRelayed = WM_APP + 2;
constexpr UINT kPosted = WM_APP + 3;

WindowManager* testWindows = nullptr;

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRelayed) return static_cast<LRESULT>(wParam) * 2;
  return testWindows->DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::string> DebugTexts(const TempDevice& temp) {
  std::vector<std::string> texts;
  for (const auto& entry : temp.Events("Debug")) texts.push_back(entry.value("text", ""));
  return texts;
}

bool Said(const TempDevice& temp, const std::string& text) {
  return temp.WaitForJournal([&](const std::vector<JournalEntry>& entries) {
    for (const auto& entry : entries) {
      if (entry.value("event", "") == "Debug" && entry.value("text", "") == text) return true;
    }
    return false;
  });
}

class WindowsAcrossProcessesTest : public DeviceFixture {
 protected:
  WindowsAcrossProcessesTest() : platform(device->GetPlatform()), windows(*platform.windows) {
    InstallOnDevice(temp, "corv_window_probe", u"\\Probe.exe");
    testWindows = &windows;
  }

  // Starts the probe with the command line; it runs on after this returns.
  void StartProbe(const std::string& commandLine) {
    ProgramRun started = Corvdevice(temp, {"run", "\\Probe.exe", commandLine});
    ASSERT_EQ(started.exitCode, 0) << started.err;
  }
  // The probe's window, once it shows it.
  HWND ProbeWindow() {
    HWND found = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] { return (found = windows.FindWindowW(u"ProbeWindow", u"Probe")) != nullptr; },
        std::chrono::seconds(10)))
        << "the probe shows no window";
    return found;
  }

  const Platform& platform;
  WindowManager& windows;
};

TEST_F(WindowsAcrossProcessesTest, SecondProcessEndsTheDialogWithCommandTwo) {
  auto module = reinterpret_cast<HINSTANCE>(0x4000);
  ASSERT_TRUE(platform.resources->AttachModuleResources(module, &sample::Resources()));
  SampleDialog dialog(platform, module);
  ProgramRun second;
  DWORD dialogThread = device::CurrentThreadId();
  std::thread secondProcess([&] {
    if (!WaitUntil([&] { return windows.FindWindowW(u"Dialog", u"Sample") != nullptr; })) return;
    second = Corvdevice(temp, {"run", "--wait", "\\Probe.exe", "send Dialog Sample 2"});
    // The dialog's loop is stopped when the probe did not end it, so that the test
    // fails instead of hanging.
    if (!WaitUntil([&] { return windows.FindWindowW(u"Dialog", u"Sample") == nullptr; })) {
      device->Queues().PostThreadMessageW(dialogThread, WM_QUIT, 0, 0);
    }
  });
  INT_PTR result = dialog.DoModal(sample::kDialog, nullptr);
  secondProcess.join();
  EXPECT_EQ(result, IDCANCEL) << "command 2 ended the dialog";
  EXPECT_EQ(second.exitCode, 0) << second.err;
  std::vector<std::string> said = DebugTexts(temp);
  // The answer (0, with no error) came back; then the window was gone.
  ASSERT_EQ(said, (std::vector<std::string>{"sent 0 0", "gone"}));
  // Once the dialog is gone, it is found no more.
  ProgramRun again = Corvdevice(temp, {"run", "--wait", "\\Probe.exe", "send Dialog Sample 2"});
  EXPECT_EQ(again.exitCode, 3);
  platform.resources->AttachModuleResources(module, nullptr);
}

TEST_F(WindowsAcrossProcessesTest, MessagesReachAnotherProcessAndItsAnswersComeBack) {
  WNDCLASSW testClass;
  testClass.lpfnWndProc = &TestWindowProc;
  testClass.lpszClassName = u"TestWindow";
  windows.RegisterClassW(&testClass);
  HWND here = windows.CreateWindowExW(0, u"TestWindow", u"Here", WS_POPUP, 0, 26, 240, 268, nullptr,
                                      nullptr, nullptr, nullptr);
  StartProbe("echo");
  HWND probe = ProbeWindow();
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(windows.IsWindow(probe));
  char16_t name[32] = {};
  EXPECT_EQ(windows.GetClassNameW(probe, name, 32), 11);
  EXPECT_EQ(std::u16string(name), u"ProbeWindow");

  // The probe's window sends this thread's window a message while this thread waits
  // for its answer: 20 doubled, plus one.
  EXPECT_EQ(windows.SendMessageW(probe, kRelay, 20, 0), 41);

  // Texts cross both ways, and a renamed window is found by its new title.
  EXPECT_TRUE(windows.SetWindowTextW(probe, u"Probe \u00E9"));
  char16_t title[32] = {};
  EXPECT_EQ(windows.GetWindowTextW(probe, title, 32), 7);
  EXPECT_EQ(std::u16string(title), u"Probe \u00E9");
  EXPECT_EQ(windows.GetWindowTextW(probe, title, 4), 3) << "cut to the buffer";
  EXPECT_EQ(std::u16string(title), u"Pro");
  EXPECT_TRUE(WaitUntil([&] { return windows.FindWindowW(nullptr, u"Probe \u00E9") == probe; }));
  EXPECT_TRUE(windows.SetWindowTextW(probe, u"Probe"));

  // A posted message is queued and handled later.
  EXPECT_TRUE(platform.queue->PostMessageW(probe, kPosted, 7, 0));
  EXPECT_TRUE(Said(temp, "posted 7"));

  // A message whose argument is an address in this process is not sent across.
  SYSTEMTIME time{2026, 12, 2, 22, 22, 0, 0, 0};
  EXPECT_EQ(
      windows.SendMessageW(probe, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time)),
      0);
  EXPECT_EQ(platform.kernel->GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(platform.queue->PostMessageW(probe, DTM_SETSYSTEMTIME, GDT_VALID,
                                            reinterpret_cast<LPARAM>(&time)));

  windows.SendMessageW(probe, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Said(temp, "closed"));
  windows.DestroyWindow(here);
}

TEST_F(WindowsAcrossProcessesTest, ForegroundMovesBetweenProgramsWithTheOwnedWindowBit) {
  WNDCLASSW testClass;
  testClass.lpfnWndProc = &TestWindowProc;
  testClass.lpszClassName = u"TestWindow";
  windows.RegisterClassW(&testClass);
  StartProbe("echo");
  HWND probe = ProbeWindow();
  ASSERT_NE(probe, nullptr);
  auto front = [&] {
    std::vector<device::RegisteredProcess> processes = device::ReadWindowRegistry(temp.Root());
    return processes.empty() ? nullptr : processes.front().foreground;
  };
  // The probe made itself the foreground program once it says it is ready (its windows
  // come to the front one by one before that); a window shown here comes in front of it.
  ASSERT_TRUE(Said(temp, "ready"));
  ASSERT_TRUE(WaitUntil([&] { return front() == probe; }));
  HWND here = windows.CreateWindowExW(0, u"TestWindow", u"Here", WS_POPUP | WS_VISIBLE, 0, 26, 240,
                                      268, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(front(), here);
  EXPECT_EQ(windows.FindWindowW(nullptr, nullptr), here) << "the first window in z-order";

  // Bringing the probe forward with the low bit brings its most recent owned window.
  auto withOwned = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(probe) | 1);
  EXPECT_TRUE(windows.SetForegroundWindow(withOwned));
  HWND owned = windows.FindWindowW(u"ProbeWindow", u"Probe owned");
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(front(), owned);
  EXPECT_EQ(windows.FindWindowW(nullptr, nullptr), owned);

  // A dead program's windows are never found, and a message to them fails.
  pid_t process = device::ProcessOfWindow(probe);
  ASSERT_EQ(::kill(process, SIGKILL), 0);
  EXPECT_TRUE(WaitUntil([&] { return windows.FindWindowW(u"ProbeWindow", nullptr) == nullptr; }));
  EXPECT_FALSE(windows.IsWindow(probe));
  EXPECT_EQ(windows.SendMessageW(probe, kRelay, 1, 0), 0);
  EXPECT_EQ(platform.kernel->GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(windows.SetForegroundWindow(probe));
  EXPECT_EQ(front(), here) << "the foreground falls back to the program that still shows one";
  windows.DestroyWindow(here);
}

// What another process sends this process's window socket, and its answer.
nlohmann::json AskOwnSocket(const TempDevice& temp, const std::string& line) {
  auto address = device::SocketAddress::For(device::WindowSocketPath(temp.Root(), ::getpid()));
  if (!address) return {};
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::connect(socket.Get(), address->Get(), address->Length()) != 0) return {};
  std::string sent = line + "\n";
  if (::send(socket.Get(), sent.data(), sent.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sent.size())) {
    return {};
  }
  Result<std::string> answer = device::ReadControlLine(socket.Get(), std::chrono::seconds(10));
  return answer ? nlohmann::json::parse(*answer, nullptr, false) : nlohmann::json{};
}

TEST_F(WindowsAcrossProcessesTest, MalformedRequestsAreRefusedWithAReason) {
  HWND shown = windows.CreateWindowExW(0, u"static", u"Shown", WS_POPUP | WS_VISIBLE, 0, 26, 240,
                                       268, nullptr, nullptr, nullptr, nullptr);
  for (const char* line :
       {"not json", "[1]", "{\"op\": 7}", "{\"op\": \"send\", \"window\": \"x\"}",
        "{\"op\": \"send\", \"window\": 16, \"message\": 273}", "{\"op\": \"key\", \"key\": 5}",
        "{\"op\": \"post\", \"window\": 16, \"message\": 273, \"wParam\": 0, \"lParam\": 0}",
        "{\"op\": \"shutdown\"}"}) {
    nlohmann::json answer = AskOwnSocket(temp, line);
    ASSERT_TRUE(answer.is_object()) << line;
    EXPECT_EQ(answer.value("ok", true), false) << line;
    EXPECT_FALSE(answer.value("error", "").empty()) << line;
  }
  // The socket still answers.
  nlohmann::json alive =
      AskOwnSocket(temp, "{\"op\": \"is-window\", \"window\": " +
                             std::to_string(reinterpret_cast<std::uintptr_t>(shown)) + "}");
  EXPECT_EQ(alive.value("ok", false), true) << alive.dump();
  windows.DestroyWindow(shown);
}

}  // namespace
}  // namespace corv::test
