/*
 * Checks how device paths map to files under the device's folder and back, which paths are
 * refused, and what the command line says when the folder holds no device.
 */
#include "device/system/files/DeviceRoot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/Corvdevice.h"
#include "support/TempDevice.h"

namespace corv {
namespace {

namespace fs = std::filesystem;

// Parts that exist take the spelling found on disk, and parts that don't are kept as given, so a
// file about to be created gets a usable path. Forward slashes, doubled separators and a trailing
// one are accepted as well.
TEST(DeviceRoot, MapsDevicePathsMatchingNamesWithoutRegardToCase) {
  test::TempDevice temp;
  device::DeviceRoot root = temp.Root();
  fs::create_directories(root.FsDir() / "Program Files" / "Corvane");
  std::ofstream(root.FsDir() / "Program Files" / "Corvane" / "Notify.wav") << "RIFF";

  struct Case {
    std::u16string device;
    fs::path host;
  } cases[] = {
      {u"\\", root.FsDir()},
      {u"\\program files\\CORVANE\\notify.WAV", root.FsDir() / "Program Files/Corvane/Notify.wav"},
      {u"\\Program Files\\Corvane\\New.xml", root.FsDir() / "Program Files/Corvane/New.xml"},
      {u"\\Missing\\Deeper\\file", root.FsDir() / "Missing/Deeper/file"},
      {u"/Program Files//Corvane/", root.FsDir() / "Program Files/Corvane"},
  };
  for (const auto& c : cases) {
    auto host = root.ToHostPath(c.device);
    ASSERT_TRUE(host) << host.ErrorMessage();
    EXPECT_EQ(*host, c.host);
  }
  EXPECT_EQ(root.ToDevicePath(root.FsDir() / "Program Files/Corvane/Notify.wav"),
            u"\\Program Files\\Corvane\\Notify.wav");
  EXPECT_EQ(root.ToDevicePath(root.FsDir()), u"\\");
  // The registry's database lies in the device's folder but outside its file system, so it has no
  // device path.
  EXPECT_FALSE(root.ToDevicePath(root.Root() / "registry.db").has_value());
}

TEST(DeviceRoot, RefusesPathsThatLeaveTheObjectStore) {
  test::TempDevice temp;
  device::DeviceRoot root = temp.Root();
  fs::create_directories(root.FsDir() / "Windows");
  fs::create_symlink("/tmp", root.FsDir() / "Windows" / "outside");
  // Besides relative and empty paths, dot parts are refused, and so is a link on disk that leads
  // out of the folder. The last string is built with its length, 4, because otherwise it would end
  // at the embedded NUL and become the valid path "\a".
  for (std::u16string bad :
       {std::u16string(u"relative\\path"), std::u16string(u""),
        std::u16string(u"\\..\\registry.db"), std::u16string(u"\\Windows\\..\\..\\x"),
        std::u16string(u"\\.\\x"), std::u16string(u"\\Windows\\outside\\x"),
        std::u16string(u"\\a\0b", 4)}) {
    EXPECT_FALSE(root.ToHostPath(bad)) << std::string(bad.begin(), bad.end());
  }
}

TEST(Verbs, WithoutADeviceSayWhereTheyLookedAndExitOne) {
  test::TempDevice temp;
  // Without its config file the folder no longer counts as a device, although it still exists.
  fs::remove(temp.Root().ConfigFile());
  for (const char* verb : {"status", "start", "stop", "log", "clock"}) {
    auto result = test::Corvdevice(temp, {verb});
    EXPECT_EQ(result.exitCode, 1) << verb;
    EXPECT_NE(result.err.find(temp.Path().string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("corvdevice init"), std::string::npos) << result.err;
    // One newline means the whole message, folder and advice together, fits on a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

}  // namespace
}  // namespace corv
