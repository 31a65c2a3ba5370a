// What the device's command line asks of the programs that show windows: which
// window is in front (or has a title), its text dump or a picture of it, and the
// phone's keys for the program in front. Each reaches the window's process through
// its window socket.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"
#include "platform/WindowTypes.h"

namespace corv::device {

struct ShownWindow {
  pid_t process = 0;
  HWND window = nullptr;
};

// The device's foreground window, or the first shown window titled title (without
// regard to case), in the device's z-order; an error that says that no program
// shows one.
CORV_SYSTEM_API Result<ShownWindow> FindShownWindow(const DeviceRoot& root,
                                                    const std::optional<std::u16string>& title);
// The window's text dump (the format of WindowDump.h).
CORV_SYSTEM_API Result<std::string> DumpShownWindow(const DeviceRoot& root,
                                                    const ShownWindow& shown);
// A PNG of the screen showing the window in front, or of the whole screen of its
// process.
CORV_SYSTEM_API Result<std::vector<std::uint8_t>> ShownWindowPng(const DeviceRoot& root,
                                                                 const ShownWindow& shown,
                                                                 bool wholeScreen);
// Presses a key (by its name, "soft1" ... "text:abc") for the device's foreground
// program, and waits until the program has handled it.
CORV_SYSTEM_API Result<void> PressDeviceKey(const DeviceRoot& root, const std::string& key);

}  // namespace corv::device
