/*
 * Checks the shell functions: sounds, vibration, opening documents, special folders and restarting
 * the device. Most of them have no effect a test could see directly, so the tests look at both the
 * return value and the events in the device's journal. The restart test also needs a running
 * device with a registered service, as it is the service's events that show the device going down
 * and coming back.
 */
#include "device/system/shell/DeviceShell.h"

#include <gtest/gtest.h>

#include <fstream>

#include "device/system/shell/WaveFile.h"
#include "platform/Files.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"

namespace corv {
namespace {

class DeviceShellTest : public test::DeviceFixture {
 protected:
  // Writes a wave file of two notes to the host file behind a device path, each note lasting
  // noteMs; 120 therefore gives the 240 milliseconds expected below.
  void WriteTone(const std::u16string& path, int noteMs) {
    auto host = *temp.Root().ToHostPath(path);
    std::filesystem::create_directories(host.parent_path());
    auto bytes = device::MakeTone({880, 660}, noteMs);
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Shell& shell() { return *device->GetPlatform().shell; }
};

TEST_F(DeviceShellTest, PlaysWaveFilesAndJournalsEveryRequest) {
  WriteTone(u"\\Windows\\Chime.wav", 120);
  EXPECT_EQ(device::WaveDuration(*temp.Root().ToHostPath(u"\\Windows\\Chime.wav")),
            std::chrono::milliseconds(240));
  EXPECT_TRUE(shell().sndPlaySoundW(u"\\Windows\\Chime.wav", SND_FILENAME | SND_ASYNC));
  // The spelling differs from the file on disk in case only, and the sound is still found.
  EXPECT_TRUE(shell().sndPlaySoundW(u"\\windows\\chime.WAV", SND_FILENAME));
  EXPECT_FALSE(shell().sndPlaySoundW(u"\\Windows\\Missing.wav", SND_FILENAME | SND_ASYNC));
  auto played = temp.Events("PlaySound");
  // Three entries for two sounds played: the request for the missing file is journaled too.
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0]["file"], "\\Windows\\Chime.wav");
  // The flags are journaled as passed: SND_FILENAME is 0x20000 and SND_ASYNC adds 1.
  EXPECT_EQ(played[0]["flags"], 0x20001);
  EXPECT_EQ(played[1]["flags"], 0x20000);

  // A file that is not a wave file plays nothing.
  std::ofstream(*temp.Root().ToHostPath(u"\\Windows\\Text.wav")) << "RIFF but not really";
  // Starting with the letters RIFF is not enough; the rest of the header has to make sense as
  // well.
  EXPECT_FALSE(shell().sndPlaySoundW(u"\\Windows\\Text.wav", SND_FILENAME));
}

TEST_F(DeviceShellTest, VibratesAndOpensDocuments) {
  EXPECT_EQ(shell().Vibrate(0, nullptr, TRUE, INFINITE), S_OK);
  EXPECT_EQ(shell().VibrateStop(), S_OK);
  EXPECT_EQ(temp.Events("VibrateStart").size(), 1u);
  EXPECT_EQ(temp.Events("VibrateStop").size(), 1u);

  std::ofstream(*temp.Root().ToHostPath(u"\\Guide.html")) << "<html></html>";
  SHELLEXECUTEINFOW open;
  open.lpFile = u"\\Guide.html";
  EXPECT_TRUE(shell().ShellExecuteEx(&open));
  open.lpFile = u"\\Missing.html";
  EXPECT_FALSE(shell().ShellExecuteEx(&open));
  auto opened = temp.Events("ShellExecute");
  // The failed request counts here too, so the journal alone doesn't tell whether a document was
  // opened.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["file"], "\\Guide.html");
}

TEST_F(DeviceShellTest, NamesTheSpecialFolders) {
  struct {
    int folder;
    const char16_t* path;
  } cases[] = {{CSIDL_WINDOWS, u"\\Windows"},
               {CSIDL_APPDATA, u"\\Application Data"},
               {CSIDL_PROGRAM_FILES, u"\\Program Files"},
               {CSIDL_PERSONAL, u"\\My Documents"}};
  for (const auto& c : cases) {
    char16_t path[MAX_PATH] = {};
    ASSERT_TRUE(shell().SHGetSpecialFolderPath(nullptr, path, c.folder, FALSE));
    EXPECT_EQ(std::u16string(path), c.path);
  }
  char16_t path[MAX_PATH] = {};
  // An unknown folder number must fail rather than hand back some default path.
  EXPECT_FALSE(shell().SHGetSpecialFolderPath(nullptr, path, 0x7777, FALSE));
}

TEST_F(DeviceShellTest, RestartBringsTheServicesBackByTheirRegistration) {
  // The library and its registry values have to be in place before the device starts, because the
  // first ServiceStart is awaited right after that.
  test::InstallOnDevice(temp, "TestService.so", u"\\Program Files\\Corvane\\CorvSvc.dll");
  for (const auto& value : std::vector<std::vector<std::string>>{
           {"Dll", "--sz", "\\Program Files\\Corvane\\CorvSvc.dll"}, {"Prefix", "--sz", "CRV"}}) {
    std::vector<std::string> arguments = {"reg", "set", "HKLM\\Services\\CorvSvc"};
    arguments.insert(arguments.end(), value.begin(), value.end());
    ASSERT_EQ(test::Corvdevice(temp, arguments).exitCode, 0);
  }
  test::RunningDevice running(temp);
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 1));
  EXPECT_TRUE(shell().ExitWindowsEx(EWX_REBOOT, 0));
  // The restart goes on after ExitWindowsEx has returned, so the journal is read only once the
  // second start is in it.
  ASSERT_TRUE(temp.WaitForEvents("ServiceStart", 2));
  std::vector<std::string> order;
  for (const auto& entry : temp.Journal()) {
    std::string event = entry["event"];
    if (event == "Restart" || event == "ServiceStart" || event == "ServiceStop")
      order.push_back(event);
  }
  // The restart is journaled before the service is stopped, and the old instance stops before the
  // new one starts.
  EXPECT_EQ(order,
            (std::vector<std::string>{"ServiceStart", "Restart", "ServiceStop", "ServiceStart"}));
}

TEST_F(DeviceShellTest, RestartWithoutARunningDeviceFails) {
  // The fixture's device object alone is not enough: no device was started here, so there is
  // nothing to restart.
  EXPECT_FALSE(shell().ExitWindowsEx(EWX_REBOOT, 0));
}

}  // namespace
}  // namespace corv
