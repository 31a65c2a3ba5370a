// Corvane's settings as the device's command line shows them: values of the settings
// key HKEY_CURRENT_USER\Software\Tessaline Corvane, read as Corvane's own readers
// read them.
#pragma once

#include <string>
#include <vector>

#include "device/system/Device.h"

namespace corv::host {

// The names of AccountQueue, in order; none when the key or the value is missing.
std::vector<std::string> ReadAccountQueue(device::Device& device);

}  // namespace corv::host
