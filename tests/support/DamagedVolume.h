// The notification volume of a test's device, written with records enough to fill
// many pages and then damaged as a test asks, the way a torn write or a bad sector
// leaves a file.
#pragma once

#include <string>

#include "device/system/Device.h"
#include "support/TempDevice.h"

namespace corv::test {

enum class VolumeDamage {
  None,
  // Every page after the first overwritten: the header and the schema read.
  PagesAfterTheFirst,
  // The first page overwritten after its 100-byte header.
  SchemaAfterTheHeader,
  // The header itself: the file is no database at all.
  Header,
};

// Writes "\CVNotifications.vol" anew through the bound device, then damages it; gives the file's
// bytes as left.
std::string WriteNotificationVolume(device::Device& bound, const TempDevice& device,
                                    VolumeDamage damage);

// The bytes of the device's "\CVNotifications.vol".
std::string ReadNotificationVolume(const TempDevice& device);

}  // namespace corv::test
