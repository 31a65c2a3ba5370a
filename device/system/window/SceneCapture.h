// SceneCapture: reads what the screen shows of a top-level window out of the window
// system: its caption and client area, its shown controls with their texts, fonts,
// states and pictures, its soft-key bar and open menus. It reads the controls' own
// state, so it runs on the window's thread.
#pragma once

#include <optional>

#include "device/system/screen/WindowScene.h"
#include "platform/WindowTypes.h"

namespace corv::device {

struct WindowServices;

// The scene of a top-level window; none when it is no window.
std::optional<WindowScene> CaptureWindow(WindowServices& services, HWND topLevel);

}  // namespace corv::device
