#include "viewer/Viewer.h"

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/Com.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "viewer/NotificationDialog.h"
#include "viewer/ViewerResources.h"

namespace corv::viewer {

int RunViewer(const Platform& platform, HINSTANCE module) {
  platform.com->CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  INITCOMMONCONTROLSEX classes{8, ICC_DATE_CLASSES | ICC_UPDOWN_CLASS};
  platform.dialogs->InitCommonControlsEx(&classes);
  platform.resources->AttachModuleResources(module, &ViewerResources());
  {
    NotificationDialog dialog(platform, module);
    // The instance lock is held for the whole run.
    NamedMutex instance(*platform.kernel, names::kViewerInstanceMutex);
    HWND running = instance.AlreadyExisted()
                       ? platform.windows->FindWindowW(u"Dialog", names::kViewerCaption)
                       : nullptr;
    if (running != nullptr) {
      // The low bit brings the window's most recent owned window forward as well.
      platform.windows->SetForegroundWindow(
          reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | 1));
    } else {
      dialog.DoModal(kNotificationDialog, platform.windows->GetActiveWindow());
    }
  }
  platform.com->CoUninitialize();
  return 0;
}

}  // namespace corv::viewer
