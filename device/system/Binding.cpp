/*
 * Gives a deliverable its platform contracts and its command line by forwarding to the device
 * library.
 */
#include "device/system/Binding.h"

#include "device/system/Device.h"
#include "device/system/process/ProgramCommandLine.h"

namespace corv::binding {

const Platform& ThisPlatform() { return device::ThisDevice().GetPlatform(); }

std::u16string ThisCommandLine(int argc, char** argv) {
  return device::ProgramCommandLine(argc, argv);
}

}  // namespace corv::binding
