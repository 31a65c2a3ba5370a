// The installer hooks on a device: the service and the programs they stop, the
// restart question and its answers, and the notification volume they delete.
#include "setup/InstallerHooks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/KernelHandle.h"
#include "base/SystemNames.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/window/WindowSystem.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/KernelHarness.h"
#include "support/WindowFixture.h"
#include "text/Utf.h"
#include "viewer/NotificationDialog.h"
#include "viewer/ViewerResources.h"

namespace corv::test {
namespace {

class InstallerHooksTest : public DeviceFixture {
 protected:
  // The stand-in service, registered as the background service is.
  void RegisterService() {
    InstallOnDevice(temp, "TestService.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
    for (const auto& value : std::vector<std::vector<std::string>>{
             {"Dll", "--sz", "\\Program Files\\Corvane\\CorvSvc.dll"}, {"Prefix", "--sz", "CRV"}}) {
      std::vector<std::string> arguments = {"reg", "set", "HKLM\\Services\\CorvSvc"};
      arguments.insert(arguments.end(), value.begin(), value.end());
      ASSERT_EQ(Corvdevice(temp, arguments).exitCode, 0);
    }
  }

  // Runs FinishInstallation while a user answers its question with a soft key.
  void FinishAnswering(const char* key) {
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (keys.WaitForWindow(setup::kSetupCaption)) keys.Press(key);
    });
    setup::FinishInstallation(device->GetPlatform(), nullptr);
  }

  std::size_t Count(const std::string& event) { return temp.Events(event).size(); }
};

TEST_F(InstallerHooksTest, WithNothingRunningStoppingChangesNothing) {
  setup::StopServiceAndPrograms(device->GetPlatform());
  EXPECT_EQ(Count("ServiceStop"), 0u);
  // The locks it looked at are gone again: a program starting now is the first.
  NamedMutex viewer(device->Kernel(), names::kViewerInstanceMutex);
  EXPECT_FALSE(viewer.AlreadyExisted());
  NamedMutex configuration(device->Kernel(), names::kConfigurationInstanceMutex);
  EXPECT_FALSE(configuration.AlreadyExisted());
}

TEST_F(InstallerHooksTest, StopsTheServiceAndEndsARunningViewer) {
  RegisterService();
  RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));

  const Platform& platform = device->GetPlatform();
  auto module = reinterpret_cast<HINSTANCE>(0x7E10);
  platform.resources->AttachModuleResources(module, &viewer::ViewerResources());
  NamedMutex instance(device->Kernel(), names::kViewerInstanceMutex);
  viewer::NotificationDialog dialog(platform, module);
  INT_PTR result = 0;
  {
    KeyDriver hooks(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (keys.WaitForWindow(names::kViewerCaption)) setup::StopServiceAndPrograms(platform);
    });
    result = dialog.DoModal(viewer::kNotificationDialog, nullptr);
  }
  // The command was sent synchronously: the viewer had ended when the hook went on.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Count("ServiceStop"), 1u);
}

TEST_F(InstallerHooksTest, AViewerWhoseWindowIsNotThereYetIsPassedOver) {
  KernelHarness::InstallProbe(temp);
  KernelHarness harness(temp);
  auto starting = harness.StartProbe(u"hold " + std::u16string(names::kViewerInstanceMutex));
  ASSERT_TRUE(WaitForDebugText(temp, "cmdline=hold " + ToUtf8(names::kViewerInstanceMutex)));
  ASSERT_TRUE(WaitUntil([&] {
    NamedMutex again(device->Kernel(), names::kViewerInstanceMutex);
    return again.AlreadyExisted();
  }));
  setup::StopServiceAndPrograms(device->GetPlatform());
  // Nothing was sent to it; the hook went on and the program runs on.
  EXPECT_EQ(harness.Kernel().WaitForSingleObject(starting->Process(), 0), WAIT_TIMEOUT);
}

TEST_F(InstallerHooksTest, NoStartsTheServiceOnlyWhenItDoesNotRun) {
  RegisterService();
  RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  FinishAnswering("soft2");
  EXPECT_EQ(Count("ServiceStart"), 1u);
  EXPECT_EQ(Count("Restart"), 0u);

  setup::StopServiceAndPrograms(device->GetPlatform());
  ASSERT_EQ(Count("ServiceStop"), 1u);
  FinishAnswering("soft2");
  EXPECT_EQ(Count("ServiceStart"), 2u);
}

TEST_F(InstallerHooksTest, YesRestartsTheDevice) {
  RegisterService();
  RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  FinishAnswering("soft1");
  ASSERT_TRUE(temp.WaitForEvents("Restart", 1));
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));
}

TEST_F(InstallerHooksTest, RemovalDeletesTheNotificationVolumeIfThereIsOne) {
  setup::FinishRemoval(device->GetPlatform());
  auto volume = *temp.Root().ToHostPath(u"\\CVNotifications.vol");
  std::ofstream(volume) << "volume";
  setup::FinishRemoval(device->GetPlatform());
  EXPECT_FALSE(std::filesystem::exists(volume));
}

}  // namespace
}  // namespace corv::test
