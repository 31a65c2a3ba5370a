// The window system as a process's bound device gives it: in the device's contracts,
// with the platform's last errors, and a running dialog found the way the programs
// find their single instance.
#include <gtest/gtest.h>

#include "device/system/window/WindowSystem.h"
#include "platform/Kernel.h"
#include "support/DeviceFixture.h"
#include "support/SampleDialog.h"
#include "support/SampleResources.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

class DeviceWindowsTest : public DeviceFixture {};

TEST_F(DeviceWindowsTest, ProgramsFindTheirRunningDialogByClassAndTitle) {
  const Platform& platform = device->GetPlatform();
  ASSERT_NE(platform.windows, nullptr);
  ASSERT_NE(platform.dialogs, nullptr);
  ASSERT_NE(platform.gdi, nullptr);
  ASSERT_NE(platform.resources, nullptr);
  ASSERT_NE(platform.phoneShell, nullptr);
  auto module = reinterpret_cast<HINSTANCE>(0x4000);
  ASSERT_TRUE(platform.resources->AttachModuleResources(module, &sample::Resources()));

  EXPECT_EQ(platform.windows->SendMessageW(reinterpret_cast<HWND>(0x10), WM_NULL, 0, 0), 0);
  EXPECT_EQ(platform.kernel->GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  char16_t text[8];
  EXPECT_EQ(platform.resources->LoadStringW(module, 1, text, 8), 0);
  EXPECT_EQ(platform.kernel->GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  SampleDialog dialog(platform, module);
  HWND found = nullptr;
  {
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (!keys.WaitForWindow(u"Sample")) return;
      found = platform.windows->FindWindowW(u"Dialog", u"Sample");
      keys.Press("back");
      keys.Press("back");
      keys.Press("down");
      keys.Press("back");
    });
    EXPECT_EQ(dialog.DoModal(sample::kDialog, nullptr), IDCANCEL);
  }
  EXPECT_NE(found, nullptr);
  EXPECT_FALSE(platform.windows->IsWindow(found));
  EXPECT_EQ(platform.windows->FindWindowW(u"Dialog", u"Sample"), nullptr);
}

}  // namespace
}  // namespace corv::test
