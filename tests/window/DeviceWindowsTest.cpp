// The window system as a process's bound device gives it: in the device's contracts,
// with the platform's last errors, and a running dialog found the way the programs
// find their single instance.
#include <gtest/gtest.h>

#include "device/system/window/WindowSystem.h"
#include "platform/Kernel.h"
#include "platform/WindowShell.h"
#include "support/DeviceFixture.h"
#include "support/SampleDialog.h"
#include "support/SampleResources.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// The tests go through the interfaces of the device's Platform, as a program would, instead of
// through the managers. DoModal and MessageBoxW block the test body, so a KeyDriver plays the
// user: its script waits for the window by title and then presses keys. Each driver lives in a
// scope that ends before its results are checked. The message box test reads its answers from
// recorded events, not from return values.
class DeviceWindowsTest : public DeviceFixture {};

TEST_F(DeviceWindowsTest, ProgramsFindTheirRunningDialogByClassAndTitle) {
  const Platform& platform = device->GetPlatform();
  ASSERT_NE(platform.windows, nullptr);
  ASSERT_NE(platform.dialogs, nullptr);
  ASSERT_NE(platform.gdi, nullptr);
  ASSERT_NE(platform.resources, nullptr);
  ASSERT_NE(platform.phoneShell, nullptr);
  // An arbitrary handle that stands for no loaded module; it links the attached resources to the
  // calls that name it.
  auto module = reinterpret_cast<HINSTANCE>(0x4000);
  ASSERT_TRUE(platform.resources->AttachModuleResources(module, &sample::Resources()));

  EXPECT_EQ(platform.windows->SendMessageW(reinterpret_cast<HWND>(0x10), WM_NULL, 0, 0), 0);
  // Read right after the failing call, because a later call may replace the thread's last error.
  EXPECT_EQ(platform.kernel->GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  char16_t text[8];
  EXPECT_EQ(platform.resources->LoadStringW(module, 1, text, 8), 0);
  EXPECT_EQ(platform.kernel->GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  SampleDialog dialog(platform, module);
  HWND found = nullptr;
  {
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      // If the window does not appear, found stays null and the check below fails.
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

TEST_F(DeviceWindowsTest, TheDevicesMessageBoxRecordsItsAnswer) {
  const struct {
    UINT type;
    const char* key;
    const char* answer;
  } cases[] = {
      {MB_YESNO | MB_ICONWARNING, "soft1", "yes"},
      {MB_YESNO | MB_ICONWARNING, "soft2", "no"},
      {MB_YESNO, "back", "no"},
      {MB_OK, "soft1", "ok"},
      {MB_OKCANCEL, "back", "cancel"},
  };
  PhoneShell& shell = *device->GetPlatform().phoneShell;
  for (const auto& each : cases) {
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (keys.WaitForWindow(u"Warning")) keys.Press(each.key);
    });
    shell.MessageBoxW(nullptr, u"Stop \"all\"?", u"Warning", each.type);
  }
  auto boxes = temp.Events("MessageBox");
  // Has to hold before the loop, which uses one index for both the events and the cases.
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i]["caption"], "Warning");
    // The quotes in the text must survive being written to the event and read back.
    EXPECT_EQ(boxes[i]["text"], "Stop \"all\"?");
    EXPECT_EQ(boxes[i]["answer"], cases[i].answer) << "case " << i;
  }
}

}  // namespace
}  // namespace corv::test
