// ConfigFixture: the configuration program's dialogs on a fresh device with the e-mail
// accounts "work" and "Home" (unless told others), this process bound to it, the settings key made
// as the installation makes it and the program's folder in place. A dialog runs modally on the
// test's thread while a KeyDriver presses keys on another. The service manager is a recorder that
// keeps, for every start, the settings file and the stop flag as the new service would find them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/system/Device.h"
#include "platform/Platform.h"
#include "platform/Services.h"
#include "settings/AccountSettings.h"
#include "support/DumpView.h"
#include "support/TempDevice.h"
#include "support/WindowFixture.h"

namespace corv::test {

// A service manager with one service that runs or not; every call is kept in order.
class RecordingServices final : public ServiceManager {
 public:
  // What a service started by ActivateService finds.
  struct Start {
    std::optional<std::string> settingsFile;
    std::optional<DWORD> disable;
  };

  explicit RecordingServices(std::function<Start()> look) : look(std::move(look)) {}

  HANDLE ActivateService(LPCWSTR serviceName, DWORD clientInfo) override;
  HANDLE GetServiceHandle(LPCWSTR deviceName, LPWSTR dllName, LPDWORD dllNameSize) override;
  BOOL DeregisterService(HANDLE service) override;

  // "activate CorvSvc", "find CRV0:", "stop".
  std::vector<std::string> calls;
  std::vector<Start> starts;
  bool running = false;

 private:
  std::function<Start()> look;
};

class ConfigFixture : public testing::Test {
 protected:
  explicit ConfigFixture(std::vector<std::u16string> accounts = {u"work", u"Home"});

  static constexpr const char16_t* kProgramPath = u"\\Program Files\\Corvane\\Corvane.exe";
  static HINSTANCE Module();

  // Runs the main dialog (or the dialog of an opener given the platform) on this
  // thread while the script presses keys once its window is up.
  INT_PTR RunMainDialog(const std::function<void(KeyDriver&)>& script,
                        std::vector<AccountEntry>* entries = nullptr);
  template <typename Dialog>
  INT_PTR RunDialog(Dialog& dialog, WORD templateId, std::u16string_view caption,
                    const std::function<void(KeyDriver&)>& script) {
    KeyDriver user(device->Windows(), device->Queues(), [&](KeyDriver& keys) {
      if (keys.WaitForWindow(caption)) script(keys);
    });
    return dialog.DoModal(templateId, nullptr);
  }

  // A file of the device, by its device path.
  void PutFile(const std::u16string& devicePath, const std::string& bytes);
  std::optional<std::string> FileBytes(const std::u16string& devicePath) const;
  // "Corvane.xml" beside the program; none while it does not exist.
  std::optional<std::string> SettingsFile() const;

  // Values under the settings key; none when absent.
  std::optional<DWORD> SettingsDword(const char16_t* name);
  std::optional<std::u16string> SettingsText(const char16_t* name);
  void SetSettingsDword(const char16_t* name, DWORD value);
  void SetSettingsText(const char16_t* name, const std::u16string& text);
  // The device's own new-mail sound.
  std::u16string MailSound();
  void DeleteSettingsKey();

  TempDevice temp;
  device::Device* device;
  RecordingServices services;
  // The device's contracts, with the recorder as service manager.
  Platform platform;
};

}  // namespace corv::test
