#include "config/Corvane.h"

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "config/ConfigResources.h"
#include "config/MainDialog.h"
#include "platform/Com.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"

namespace corv::config {

int RunCorvane(const Platform& platform, HINSTANCE module, const std::u16string& programPath) {
  platform.com->CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The Options dialog needs the date picker, the main dialog the spinners.
  INITCOMMONCONTROLSEX classes{8, ICC_DATE_CLASSES | ICC_UPDOWN_CLASS};
  platform.dialogs->InitCommonControlsEx(&classes);
  platform.resources->AttachModuleResources(module, &ConfigResources());
  {
    MainDialog dialog(platform, module, programPath);
    // The instance lock is held for the whole run.
    NamedMutex instance(*platform.kernel, names::kConfigurationInstanceMutex);
    HWND running = instance.AlreadyExisted()
                       ? platform.windows->FindWindowW(u"Dialog", names::kConfigurationCaption)
                       : nullptr;
    if (running != nullptr) {
      // The low bit brings the window's most recent owned window forward as well.
      platform.windows->SetForegroundWindow(
          reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | 1));
    } else {
      dialog.DoModal(kMainDialog, nullptr);
    }
  }
  platform.com->CoUninitialize();
  return 0;
}

}  // namespace corv::config
