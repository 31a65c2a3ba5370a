/*
 * Sets up a temporary device on which the configuration dialog can be driven and its effects read
 * back. The constructor binds the device, puts a recording service manager and the dialog's
 * resources into the platform and creates the settings key. RunMainDialog then plays a script of
 * keys against the dialog, and the other helpers read and write the files and registry values
 * around it. The recorder also keeps the state of the settings at each service start, so a test
 * can check what was already saved by then.
 */
#include "support/ConfigFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/CompanionPath.h"
#include "base/SystemNames.h"
#include "config/ConfigResources.h"
#include "config/MainDialog.h"
#include "device/system/registry/SqliteRegistry.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::test {
namespace {

const HANDLE kServiceHandle = reinterpret_cast<HANDLE>(0x5C0);

}  // namespace

HANDLE RecordingServices::ActivateService(LPCWSTR serviceName, DWORD) {
  calls.push_back("activate " + ToUtf8(WideView(serviceName)));
  // The settings are looked at here, at the moment of the start, since a look after the dialog has
  // closed could not tell whether they were written before or after it.
  starts.push_back(look());
  running = true;
  return kServiceHandle;
}

HANDLE RecordingServices::GetServiceHandle(LPCWSTR deviceName, LPWSTR, LPDWORD) {
  calls.push_back("find " + ToUtf8(WideView(deviceName)));
  // The service is found only while running is set, which a start does and a stop undoes.
  return running ? kServiceHandle : INVALID_HANDLE_VALUE;
}

BOOL RecordingServices::DeregisterService(HANDLE service) {
  // A handle other than the one given out here is recorded as "stop unknown", so a mix-up shows in
  // the calls although the result is TRUE either way.
  calls.push_back(service == kServiceHandle ? "stop" : "stop unknown");
  running = false;
  return TRUE;
}

ConfigFixture::ConfigFixture(std::vector<std::u16string> accounts)
    : temp(std::move(accounts)),
      device(&device::BindThisDevice(temp.Path(), "corv_tests")),
      services([this] {
        // This runs at each service start and not during construction, so it reads the settings
        // file and the stop flag as they are then.
        return RecordingServices::Start{SettingsFile(), SettingsDword(settings::kDisable)};
      }),
      platform(device->GetPlatform()) {
  platform.services = &services;
  platform.resources->AttachModuleResources(Module(), &config::ConfigResources());
  SettingsRegistry key(device->Registry());
  EXPECT_EQ(key.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, 0, settings::kAccess,
                          nullptr, nullptr),
            ERROR_SUCCESS);
  std::filesystem::create_directories(*temp.Root().ToHostPath(u"\\Program Files\\Corvane"));
}

HINSTANCE ConfigFixture::Module() { return reinterpret_cast<HINSTANCE>(0x7C00); }

INT_PTR ConfigFixture::RunMainDialog(const std::function<void(KeyDriver&)>& script,
                                     std::vector<AccountEntry>* entries) {
  config::MainDialog dialog(platform, Module(), kProgramPath);
  INT_PTR result = RunDialog(dialog, config::kMainDialog, names::kConfigurationCaption, script);
  if (entries != nullptr) *entries = dialog.AccountEntries();
  return result;
}

void ConfigFixture::PutFile(const std::u16string& devicePath, const std::string& bytes) {
  auto host = temp.Root().ToHostPath(devicePath);
  ASSERT_TRUE(host) << host.ErrorMessage();
  std::filesystem::create_directories(host->parent_path());
  std::ofstream(*host, std::ios::binary) << bytes;
}

std::optional<std::string> ConfigFixture::FileBytes(const std::u16string& devicePath) const {
  // Nothing is returned when the path has no place on the host or the file cannot be opened; a
  // file that is there but empty gives an empty string.
  auto host = temp.Root().ToHostPath(devicePath);
  if (!host) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<std::string> ConfigFixture::SettingsFile() const {
  return FileBytes(CompanionPath(kProgramPath, names::kSettingsFile));
}

std::optional<DWORD> ConfigFixture::SettingsDword(const char16_t* name) {
  SettingsRegistry key(device->Registry());
  DWORD value = 0;
  // A missing key and a missing value both give nothing, which keeps them apart from a stored 0.
  if (key.OpenSettingsKey() != ERROR_SUCCESS || key.ReadDword(name, &value) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::u16string> ConfigFixture::SettingsText(const char16_t* name) {
  SettingsRegistry key(device->Registry());
  char16_t text[settings::kTextCapacity] = {};
  DWORD count = settings::kTextCapacity;
  if (key.OpenSettingsKey() != ERROR_SUCCESS || key.ReadText(name, text, &count) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::u16string(WideView(text));
}

void ConfigFixture::SetSettingsDword(const char16_t* name, DWORD value) {
  SettingsRegistry key(device->Registry());
  ASSERT_EQ(key.OpenSettingsKey(), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteDword(name, value), ERROR_SUCCESS);
}

void ConfigFixture::SetSettingsText(const char16_t* name, const std::u16string& text) {
  SettingsRegistry key(device->Registry());
  ASSERT_EQ(key.OpenSettingsKey(), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteText(name, text.c_str()), ERROR_SUCCESS);
}

std::u16string ConfigFixture::MailSound() {
  SettingsRegistry key(device->Registry());
  char16_t text[settings::kTextCapacity] = {};
  DWORD count = settings::kTextCapacity;
  // Neither result is checked: the buffer starts out as zeros, so it is a terminated text even
  // when there is no key to read from.
  key.OpenKey(HKEY_CURRENT_USER, settings::kMailSoundKeyPath, settings::kAccess);
  key.ReadText(settings::kMailSoundValue, text, &count);
  return std::u16string(WideView(text));
}

void ConfigFixture::DeleteSettingsKey() {
  ASSERT_EQ(device->Registry().RegDeleteKeyW(HKEY_CURRENT_USER, settings::kKeyPath), ERROR_SUCCESS);
}

}  // namespace corv::test
