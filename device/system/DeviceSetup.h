// Making a device: its folders, its settings file, an empty journal and a registry
// with the keys a new phone has. `corvdevice init` and the tests share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/files/DeviceRoot.h"

namespace corv::device {

struct DeviceSetupOptions {
  // Replace a device that is already at the folder. A folder that holds anything but
  // a device is never touched.
  bool replace = false;
  // The device's locale: "en-US", "en-GB" or "de-DE".
  std::string locale = "en-US";
  // The e-mail accounts: one message store each, beside "SMS", "MMS" and "ActiveSync",
  // and a mail server folder DIR/mailserver/NAME/.
  std::vector<std::u16string> accounts;
};

// Why a name cannot be an account's: empty, a name of the phone's own stores, or
// one that would not stay a single folder of DIR/mailserver/; none when it can.
CORV_SYSTEM_API std::optional<std::string> AccountNameProblem(std::u16string_view name);

// Creates the device at root's folder, which must be missing, empty, or (with
// replace) a device. A device that cannot be completed is removed again.
CORV_SYSTEM_API Result<void> CreateDevice(const DeviceRoot& root,
                                          const DeviceSetupOptions& options);

}  // namespace corv::device
