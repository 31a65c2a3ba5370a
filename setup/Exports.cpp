// CVSetup: the installer hooks, as the device's installer calls them. Each gives 0,
// which tells the installer to go on (the Init hooks) or that the hook is done (the
// Exit hooks); the further arguments the installer passes are not read.
#include "device/system/Binding.h"
#include "setup/InstallerHooks.h"

#define CVSETUP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using corv::binding::ThisPlatform;

// Both Init hooks lead here.
int StopForInstaller() {
  corv::setup::StopServiceAndPrograms(ThisPlatform());
  return 0;
}

}  // namespace

CVSETUP_EXPORT int Install_Init(HWND, BOOL, BOOL, LPCWSTR) { return StopForInstaller(); }

CVSETUP_EXPORT int Uninstall_Init(HWND, LPCWSTR) { return StopForInstaller(); }

CVSETUP_EXPORT int Install_Exit(HWND parent, LPCWSTR, WORD, WORD, WORD, WORD, WORD) {
  corv::setup::FinishInstallation(ThisPlatform(), parent);
  return 0;
}

CVSETUP_EXPORT int Uninstall_Exit(HWND) {
  corv::setup::FinishRemoval(ThisPlatform());
  return 0;
}
