#include "viewer/Viewer.h"

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "platform/Clock.h"
#include "platform/Com.h"
#include "platform/Kernel.h"
#include "platform/WindowDialogs.h"
#include "platform/WindowManager.h"
#include "viewer/NotificationDialog.h"
#include "viewer/ViewerResources.h"

namespace corv::viewer {
namespace {

// A copy that holds the instance lock makes its window only once it has started up;
// several mails at once start the viewer several times in a row. The window is
// looked for this long before a start goes on as the first one.
constexpr DWORD kRunningViewerPatience = 5000;
constexpr DWORD kLookAgainAfter = 50;

// The running copy's window; null when none comes within the patience.
HWND FindRunningViewer(const Platform& platform) {
  DWORD started = platform.clock->GetTickCount();
  for (;;) {
    if (HWND running = platform.windows->FindWindowW(u"Dialog", names::kViewerCaption)) {
      return running;
    }
    if (platform.clock->GetTickCount() - started >= kRunningViewerPatience) return nullptr;
    platform.kernel->Sleep(kLookAgainAfter);
  }
}

}  // namespace

int RunViewer(const Platform& platform, HINSTANCE module) {
  platform.com->CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  INITCOMMONCONTROLSEX classes{8, ICC_DATE_CLASSES | ICC_UPDOWN_CLASS};
  platform.dialogs->InitCommonControlsEx(&classes);
  platform.resources->AttachModuleResources(module, &ViewerResources());
  {
    NotificationDialog dialog(platform, module);
    // The instance lock is held for the whole run.
    NamedMutex instance(*platform.kernel, names::kViewerInstanceMutex);
    HWND running = instance.AlreadyExisted() ? FindRunningViewer(platform) : nullptr;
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
