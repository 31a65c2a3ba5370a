// Corvane: the configuration program, started by the user.
#include "base/ThisModule.h"
#include "config/Corvane.h"
#include "device/system/Binding.h"

int main() {
  const corv::Platform& platform = corv::binding::ThisPlatform();
  HMODULE module = corv::ThisModule();
  return corv::config::RunCorvane(platform, module, corv::ModulePath(*platform.kernel, module));
}
