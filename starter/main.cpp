// CVSvcStart: a program without a window, started by the device's scheduler at the
// end of the sleep window, or plainly.
#include "device/system/Device.h"
#include "device/system/ProgramCommandLine.h"
#include "starter/Starter.h"

int main(int argc, char** argv) {
  corv::device::Device& device = corv::device::ThisDevice();
  return corv::RunStarter(device.GetPlatform(), corv::device::ProgramCommandLine(argc, argv));
}
