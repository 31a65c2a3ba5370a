/*
 * Connects the window system to a desktop window that a separately loaded library provides. Open
 * finds that library beside the module holding this code, looks up its two entry points and hands
 * it the hooks. Through them the library calls back: Draw fills its pixel buffer with the current
 * screen, and Key passes a key press on. The WindowSystem must outlive the display, because the
 * hooks keep a plain pointer to it.
 */
#include "device/system/window/ScreenDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "device/system/process/LoadedModule.h"
#include "device/system/screen/Screen.h"
#include "device/system/window/WindowSystem.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

constexpr const char* kLibrary = "corvdisplay.so";
constexpr int kScale = 2;

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  // A variable that is set but empty counts as not set.
  return value != nullptr && *value != 0;
}

void Draw(void* context, std::uint32_t* pixels) {
  ScreenImage image = static_cast<WindowSystem*>(context)->DrawScreen();
  // Copies the whole image with no size check, so the buffer must hold as many pixels as the
  // screen has.
  std::copy(image.pixels.begin(), image.pixels.end(), pixels);
}

void Key(void* context, int key, const char* text) {
  if (key < kCorvDisplaySoft1 || key > kCorvDisplayText) return;
  // The cast relies on the library's key numbers following the order of PhoneKey, from Soft1 to
  // Text; the range check above keeps other numbers out.
  KeyPress press{static_cast<PhoneKey>(key), {}};
  if (key == kCorvDisplayText) {
    if (text == nullptr) return;
    press.text = ToUtf16(text);
  }
  static_cast<WindowSystem*>(context)->PressKey(press);
}

}  // namespace

bool ScreenDisplay::Wanted() {
  const char* asked = std::getenv("CORVANE_DISPLAY");
  if (asked == nullptr || std::string_view(asked) != "window") return false;
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER");
}

std::unique_ptr<ScreenDisplay> ScreenDisplay::Open(WindowSystem& system, std::string& error) {
  // The address of a function in this file identifies the module it was loaded from, and so the
  // directory to search.
  std::optional<LoadedModule> self = FindLoadedModule(reinterpret_cast<const void*>(&Draw));
  if (!self) {
    error = "cannot tell where the system library is";
    return nullptr;
  }
  Result<SharedLibrary> library = LoadSharedLibrary(self->file.parent_path() / kLibrary);
  if (!library) {
    error = library.ErrorMessage();
    return nullptr;
  }
  auto open = reinterpret_cast<CorvDisplayOpenFunction>(::dlsym(library->Get(), "CorvDisplayOpen"));
  auto close =
      reinterpret_cast<CorvDisplayCloseFunction>(::dlsym(library->Get(), "CorvDisplayClose"));
  if (open == nullptr || close == nullptr) {
    error = std::string(kLibrary) + " is not the screen's window library";
    return nullptr;
  }
  // The object is on the heap before the window opens, because the library is given the address of
  // its hooks member.
  std::unique_ptr<ScreenDisplay> display(new ScreenDisplay(system, std::move(*library)));
  // Zeroed so that the error text is still well formed when no reason is written.
  char reason[256] = {};
  display->window = open(&display->hooks, screen::kWidth, screen::kHeight, kScale, reason,
                         static_cast<int>(sizeof(reason)));
  // Returning here destroys the display while close is still null; the destructor's test of window
  // keeps it from being called.
  if (display->window == nullptr) {
    error = std::string("cannot open the screen's window: ") + reason;
    return nullptr;
  }
  display->close = close;
  return display;
}

ScreenDisplay::ScreenDisplay(WindowSystem& system, SharedLibrary library)
    : library(std::move(library)), hooks{&system, &Draw, &Key} {}

ScreenDisplay::~ScreenDisplay() {
  // Done in the destructor's body, before the members are destroyed, so the library that close
  // belongs to is still held.
  if (window != nullptr) close(window);
}

}  // namespace corv::device
