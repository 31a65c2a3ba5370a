// Making a device: its folders, its settings file, an empty journal and a registry
// with the keys a new phone has. `corvdevice init` and the tests share it.
#pragma once

#include <string>

#include "base/Result.h"
#include "device/system/DeviceRoot.h"
#include "device/system/Export.h"

namespace corv::device {

struct DeviceSetupOptions {
  // Replace a device that is already at the folder. A folder that holds anything but
  // a device is never touched.
  bool replace = false;
  // The device's locale: "en-US", "en-GB" or "de-DE".
  std::string locale = "en-US";
};

// Creates the device at root's folder, which must be missing, empty, or (with
// replace) a device. A device that cannot be completed is removed again.
CORV_SYSTEM_API Result<void> CreateDevice(const DeviceRoot& root,
                                          const DeviceSetupOptions& options);

}  // namespace corv::device
