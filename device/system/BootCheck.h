// The files a device cannot boot without, checked before the boot touches anything:
// the registry, the message stores and every property-database volume of the object
// store (a file named *.vol). A file that is missing, damaged or another program's is
// named with the reason, and the device stays exactly as it was; a boot that went on
// would run without its services or lose its SMS, while saying that it had started.
#pragma once

#include "base/Result.h"
#include "device/system/DeviceRoot.h"
#include "device/system/Export.h"

namespace corv::device {

// Nothing when the device's files can be opened; else one line naming the first file
// that cannot, and why.
CORV_SYSTEM_API Result<void> CheckFilesForBoot(const DeviceRoot& root);

}  // namespace corv::device
