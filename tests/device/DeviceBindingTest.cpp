// The process's binding to its device: unbinding closes everything of the device the
// process had open, so that the device host can tell others it has stopped only when
// the device's folder is at rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "device/system/Device.h"
#include "platform/Registry.h"
#include "support/TempDevice.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

// How many of this process's open files lie in the folder.
int OpenFilesIn(const fs::path& folder) {
  std::string prefix = fs::canonical(folder).string() + "/";
  int open = 0;
  std::error_code error;
  for (const auto& descriptor : fs::directory_iterator("/proc/self/fd", error)) {
    fs::path target = fs::read_symlink(descriptor.path(), error);
    if (!error && target.string().starts_with(prefix)) ++open;
  }
  return open;
}

TEST(DeviceBinding, UnbindingClosesEverythingOfTheDevice) {
  test::TempDevice temp;
  device::Device& bound = device::BindThisDevice(temp.Path(), "corv_tests");
  HKEY key = nullptr;
  ASSERT_EQ(bound.GetPlatform().registry->RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Bound", 0,
                                                          nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  EXPECT_EQ(bound.GetPlatform().registry->RegSetValueExW(
                key, u"One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);
  bound.GetPlatform().registry->RegCloseKey(key);
  bound.GetJournal().Write("Bound");
  ASSERT_GT(OpenFilesIn(temp.Path()), 0) << "the registry's database is open while bound";

  device::UnbindThisDevice();
  EXPECT_EQ(OpenFilesIn(temp.Path()), 0);
  // What was written is in the files, whole.
  EXPECT_EQ(temp.Events("Bound").size(), 1u);
  device::Device& again = device::BindThisDevice(temp.Path(), "corv_tests");
  DWORD read = 0;
  DWORD size = sizeof read;
  ASSERT_EQ(again.GetPlatform().registry->RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Bound", 0, 0,
                                                        &key),
            ERROR_SUCCESS);
  EXPECT_EQ(again.GetPlatform().registry->RegQueryValueExW(key, u"One", nullptr, nullptr,
                                                           reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, 1u);
  again.GetPlatform().registry->RegCloseKey(key);
  device::UnbindThisDevice();
}

}  // namespace
}  // namespace corv
