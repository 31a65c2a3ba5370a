/*
 * Gives a test its own window system and message queues, and plays the user from a second thread.
 * While the test's thread runs a modal dialog, the script waits for a foreground window, sends
 * keys and reads dumps. The driver remembers the first window it waited for and, after the script,
 * waits for that window to go.
 */
#include "support/WindowFixture.h"

#include <thread>

#include "device/system/window/DeviceGdi.h"
#include "device/system/window/DeviceWindowManager.h"
#include "device/system/window/ThreadCall.h"

namespace corv::test {
namespace {

Platform PlatformOf(device::DeviceMessageQueue& queues, device::WindowSystem& system) {
  Platform platform;
  platform.queue = &queues;
  system.Bind(platform);
  return platform;
}

// Only the address matters: it is never null and serves as the module handle.
const char moduleTag = 0;

}  // namespace

// Members are initialised in the order of their declaration, so Bind has filled the platform
// before the references are taken from its pointers.
WindowFixture::WindowFixture(std::unique_ptr<device::TextMeasure> measure)
    : system(queues, nullptr, std::move(measure)),
      platform(PlatformOf(queues, system)),
      windows(*platform.windows),
      dialogs(*platform.dialogs),
      gdi(*platform.gdi),
      resources(*platform.resources),
      shell(*platform.phoneShell) {}

HINSTANCE WindowFixture::Module() {
  return reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
}

void WindowFixture::Attach(const ModuleResources& moduleResources) {
  ASSERT_TRUE(resources.AttachModuleResources(Module(), &moduleResources));
}

void WindowFixture::PumpMessages() {
  MSG message;
  while (queues.PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) queues.DispatchMessageW(&message);
}

std::string WindowFixture::Dump(HWND window) { return system.Dump(window).value_or(""); }

std::u16string WindowFixture::Text(HWND window) {
  // Text beyond 511 characters is cut.
  char16_t text[512] = {};
  int length = windows.GetWindowTextW(window, text, 512);
  return std::u16string(text, static_cast<std::size_t>(length));
}

RECT WindowFixture::ScreenRect(HWND window) {
  RECT rect;
  EXPECT_TRUE(windows.GetWindowRect(window, &rect));
  return rect;
}

std::size_t WindowFixture::LiveFonts() { return system.Gdi().LiveFontCount(); }

// Must be built on the thread that will run the dialog, since the current thread's id is where
// WM_QUIT is sent. The thread starts in the body, when the members its script uses are ready.
KeyDriver::KeyDriver(device::WindowSystem& system, device::DeviceMessageQueue& queues,
                     std::function<void(KeyDriver&)> script)
    : system(system),
      queues(queues),
      windows(system.Windows()),
      testThread(device::CurrentThreadId()) {
  thread = std::thread([this, script = std::move(script)] {
    script(*this);
    // Without a successful WaitForWindow there is no dialog whose end could be awaited.
    if (watched == nullptr) return;
    if (!WaitUntil([&] { return !this->windows.IsWindow(watched); })) {
      ADD_FAILURE() << "the dialog did not end; its loop is stopped";
      this->queues.PostThreadMessageW(testThread, WM_QUIT, 0, 0);
    }
  });
}

// Blocks until the script and its final wait are over; the window system and the queues must
// outlive the driver.
KeyDriver::~KeyDriver() { thread.join(); }

bool KeyDriver::WaitForWindow(std::u16string_view title) {
  bool shown = WaitUntil([&] {
    HWND foreground = windows.GetForegroundWindow();
    if (foreground == nullptr) return false;
    char16_t text[256] = {};
    int length = windows.GetWindowTextW(foreground, text, 256);
    if (std::u16string_view(text, static_cast<std::size_t>(length)) != title) return false;
    // Later waits, say for a nested dialog, do not change which window has to end.
    if (watched == nullptr) watched = foreground;
    return true;
  });
  EXPECT_TRUE(shown) << "no window came to the foreground";
  return shown;
}

void KeyDriver::Press(std::string_view key) {
  std::optional<device::KeyPress> press = device::ParseKey(key);
  // A name that cannot be parsed leaves Press alone; the script goes on with its next step.
  ASSERT_TRUE(press) << key;
  EXPECT_TRUE(system.SendKey(*press)) << "no window took " << key;
}

std::string KeyDriver::Dump() {
  HWND foreground = windows.GetForegroundWindow();
  return foreground == nullptr ? std::string() : system.Dump(foreground).value_or("");
}

HWND KeyDriver::Foreground() { return windows.GetForegroundWindow(); }

}  // namespace corv::test
