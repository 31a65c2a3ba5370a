// Corvane: the configuration program, started by the user.
#include "base/ThisModule.h"
#include "config/Corvane.h"
#include "device/system/Device.h"

int main() {
  const corv::Platform& platform = corv::device::ThisDevice().GetPlatform();
  HMODULE module = corv::ThisModule();
  return corv::config::RunCorvane(platform, module, corv::ModulePath(*platform.kernel, module));
}
