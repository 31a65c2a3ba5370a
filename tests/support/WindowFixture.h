// WindowFixture: a test with a window system of its own, in memory: the thread
// message queues, the window system, and a Platform holding both for code written
// against the contracts. Resources are handed over under Module(). Text is measured
// in cells (CellTextMeasure) unless the fixture is given another measure, so that
// the layout's pixels are the round numbers the tests name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "device/system/kernel/DeviceMessageQueue.h"
#include "device/system/screen/CellTextMeasure.h"
#include "device/system/window/WindowSystem.h"
#include "platform/Platform.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowGdi.h"
#include "platform/WindowManager.h"
#include "platform/WindowResources.h"
#include "platform/WindowShell.h"

namespace corv::test {

class WindowFixture : public testing::Test {
 protected:
  explicit WindowFixture(
      std::unique_ptr<device::TextMeasure> measure = std::make_unique<device::CellTextMeasure>());

  // The module handle under which the test's resources are handed over.
  static HINSTANCE Module();
  void Attach(const ModuleResources& resources);

  // Handles what is queued for the calling thread, without waiting.
  void PumpMessages();
  // The dump of a top-level window; empty when it is gone.
  std::string Dump(HWND window);
  // A window's text.
  std::u16string Text(HWND window);
  RECT ScreenRect(HWND window);
  std::size_t LiveFonts();

  device::DeviceMessageQueue queues;
  device::WindowSystem system;
  Platform platform;
  WindowManager& windows;
  DialogManager& dialogs;
  Gdi& gdi;
  Resources& resources;
  PhoneShell& shell;
};

// Waits until the condition holds, checking every millisecond; false after limit.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

// KeyDriver: a user at the phone's keys, on a thread of its own: it runs a script
// against the foreground window while the test's thread runs the modal dialog.
// When the script is done it waits for the dialog to end, and ends the test
// thread's loop with WM_QUIT if it does not, so that a stuck test fails instead of
// hanging.
class KeyDriver {
 public:
  KeyDriver(device::WindowSystem& system, device::DeviceMessageQueue& queues,
            std::function<void(KeyDriver&)> script);
  ~KeyDriver();
  KeyDriver(const KeyDriver&) = delete;
  KeyDriver& operator=(const KeyDriver&) = delete;

  // Waits until the foreground window has this title; a test failure when it never
  // comes.
  bool WaitForWindow(std::u16string_view title);
  // Presses one key by its name ("down", "text:abc").
  void Press(std::string_view key);
  // The foreground window's dump, once the keys pressed so far are handled.
  std::string Dump();
  HWND Foreground();

 private:
  device::WindowSystem& system;
  device::DeviceMessageQueue& queues;
  WindowManager& windows;
  DWORD testThread;
  HWND watched = nullptr;
  std::thread thread;
};

}  // namespace corv::test
