// ScreenDisplay: the phone's screen in a window of the host's desktop, shown twice
// as large, for a process that is asked for it (CORVANE_DISPLAY=window) while a
// display is there ($DISPLAY, $WAYLAND_DISPLAY, or an SDL video driver named in
// $SDL_VIDEODRIVER). The window is SDL2's, in a library of its own (corvdisplay.so,
// beside the system library) that is loaded only then: without a display nothing of
// SDL is touched. The window shows the process's screen a few times a second; F1 and
// F2 are the soft keys, Escape is Back, the arrows and Enter are the navigation and
// action keys, and typing enters text into the focused edit.
#pragma once

#include <memory>
#include <string>

#include "device/system/process/SharedLibrary.h"
#include "device/system/screen/DisplayModule.h"

namespace corv::device {

class WindowSystem;

class ScreenDisplay {
 public:
  // Whether the environment asks for a window and has a display to show it on.
  static bool Wanted();
  // The window, or null with the reason when it cannot be shown.
  static std::unique_ptr<ScreenDisplay> Open(WindowSystem& system, std::string& error);
  ~ScreenDisplay();
  ScreenDisplay(const ScreenDisplay&) = delete;
  ScreenDisplay& operator=(const ScreenDisplay&) = delete;

 private:
  ScreenDisplay(WindowSystem& system, SharedLibrary library);

  SharedLibrary library;
  CorvDisplayHooks hooks;
  CorvDisplayCloseFunction close = nullptr;
  void* window = nullptr;
};

}  // namespace corv::device
