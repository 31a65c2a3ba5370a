// `install` and `uninstall`: the installation package of Corvane, carried out in the
// phone installer's order around the installer hooks of CVSetup.
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "device/host/CorvanePackage.h"
#include "device/host/DeviceHost.h"
#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/SharedLibrary.h"
#include "device/system/SqliteRegistry.h"
#include "device/system/window/PhoneKey.h"
#include "device/system/window/WindowSystem.h"
#include "platform/WindowManager.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

std::filesystem::path HostPathOf(const device::DeviceRoot& root, const std::u16string& devicePath) {
  auto host = root.ToHostPath(devicePath);
  if (!host) throw VerbFailure{host.ErrorMessage()};
  return *host;
}

template <typename Function>
Function* Entry(const device::SharedLibrary& library, const char* name, const std::string& file) {
  auto* entry = reinterpret_cast<Function*>(::dlsym(library.Get(), name));
  if (entry == nullptr) throw VerbFailure{file + " has no " + name};
  return entry;
}

void CallRegistration(const device::DeviceRoot& root, const char* library, const char* entry) {
  auto host = HostPathOf(root, Installed(library));
  std::error_code error;
  if (!std::filesystem::exists(host, error)) return;
  auto loaded = device::LoadSharedLibrary(host);
  if (!loaded) throw VerbFailure{loaded.ErrorMessage()};
  HRESULT result = Entry<HRESULT()>(*loaded, entry, library)();
  std::cout << "  " << entry << " of " << library << ": " << (SUCCEEDED(result) ? "done" : "failed")
            << "\n";
}

device::Device& RunningDevice(const VerbContext& context) {
  device::DeviceRoot root = context.RequireDevice();
  if (!DeviceHost::IsRunning(root)) {
    throw VerbFailure{"the device at " + root.Root().string() +
                      " is not running; start it first with `corvdevice start`"};
  }
  return device::BindThisDevice(root.Root(), "corvdevice");
}

// Answers the installer's message box as --reset says, as a user would with a soft
// key, once the box is up; gives up after a while so that nothing waits for ever.
std::thread AnswerMessageBox(device::Device& device, bool yes) {
  return std::thread([&device, yes] {
    WindowManager& windows = *device.GetPlatform().windows;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      char16_t title[64] = {};
      HWND foreground = windows.GetForegroundWindow();
      if (foreground != nullptr && windows.GetWindowTextW(foreground, title, 64) > 0 &&
          WideView(title) == u"Corvane Setup") {
        device.Windows().SendKey(device::ParseKey(yes ? "soft1" : "soft2").value());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

}  // namespace

void AddInstallVerbs(CLI::App& app, VerbContext& context) {
  auto* install = app.add_subcommand("install", "install Corvane on the running device");
  auto* from = install->add_option("--from", "the folder of the built package (default: this program's folder)")
                   ->type_name("DIR");
  auto* reset = install->add_option("--reset", "the answer to the restart question: yes or no")
                    ->check(CLI::IsMember({"yes", "no"}))
                    ->default_val("no");
  install->callback([&context, from, reset] {
    device::Device& device = RunningDevice(context);
    const device::DeviceRoot& root = device.Root();
    std::filesystem::path package = from->count() > 0
                                        ? std::filesystem::path(from->as<std::string>())
                                        : std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const PackageFile& file : kPackage) {
      std::error_code error;
      if (!std::filesystem::is_regular_file(package / file.built, error)) {
        throw VerbFailure{std::string(file.built) + " is missing from " + package.string()};
      }
    }
    auto setup = device::LoadSharedLibrary(package / "CVSetup.so");
    if (!setup) throw VerbFailure{setup.ErrorMessage()};
    std::filesystem::path folder = HostPathOf(root, kInstallFolder);
    std::error_code error;
    bool before = std::filesystem::exists(folder / "CorvSvc.dll", error);

    std::cout << "Install_Init\n";
    Entry<int(HWND, BOOL, BOOL, LPCWSTR)>(*setup, "Install_Init", "CVSetup.so")(nullptr, TRUE, before,
                                                                                kInstallFolder);
    std::filesystem::create_directories(folder, error);
    if (error) throw VerbFailure{"cannot create " + folder.string() + ": " + error.message()};
    for (const PackageFile& file : kPackage) {
      std::filesystem::path target = HostPathOf(root, Installed(file.installed));
      std::filesystem::copy_file(package / file.built, target,
                                 std::filesystem::copy_options::overwrite_existing, error);
      if (error) throw VerbFailure{"cannot copy " + std::string(file.built) + ": " + error.message()};
      ::chmod(target.c_str(), file.program ? 0755 : 0644);
      std::cout << "  copied " << ToUtf8(Installed(file.installed)) << "\n";
    }
    SettingsRegistry settingsKey(device.Registry());
    settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, nullptr);
    std::cout << "  created HKEY_CURRENT_USER\\" << ToUtf8(settings::kKeyPath) << "\n";
    for (const char* library : kSelfRegistering) CallRegistration(root, library, "DllRegisterServer");

    std::cout << "Install_Exit (the restart question is answered " << reset->as<std::string>() << ")\n";
    std::thread answer = AnswerMessageBox(device, reset->as<std::string>() == "yes");
    Entry<int(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD)>(*setup, "Install_Exit", "CVSetup.so")(
        nullptr, kInstallFolder, 0, 0, 0, 0, 0);
    answer.join();
    std::cout << "Corvane is installed in " << ToUtf8(kInstallFolder) << "\n";
  });

  auto* uninstall = app.add_subcommand("uninstall", "remove Corvane from the running device");
  uninstall->callback([&context] {
    device::Device& device = RunningDevice(context);
    const device::DeviceRoot& root = device.Root();
    std::filesystem::path setupFile = HostPathOf(root, Installed("CVSetup.dll"));
    std::error_code error;
    if (!std::filesystem::exists(setupFile, error)) throw VerbFailure{"Corvane is not installed on the device"};
    auto setup = device::LoadSharedLibrary(setupFile);
    if (!setup) throw VerbFailure{setup.ErrorMessage()};
    std::cout << "Uninstall_Init\n";
    Entry<int(HWND, LPCWSTR)>(*setup, "Uninstall_Init", "CVSetup.dll")(nullptr, kInstallFolder);
    for (const char* library : kSelfRegistering) CallRegistration(root, library, "DllUnregisterServer");
    for (const PackageFile& file : kPackage) {
      std::filesystem::remove(HostPathOf(root, Installed(file.installed)), error);
      std::cout << "  removed " << ToUtf8(Installed(file.installed)) << "\n";
    }
    std::cout << "Uninstall_Exit\n";
    Entry<int(HWND)>(*setup, "Uninstall_Exit", "CVSetup.dll")(nullptr);
    std::cout << "Corvane is removed. The settings key HKEY_CURRENT_USER\\" << ToUtf8(settings::kKeyPath)
              << " and the accounts' settings file Corvane.xml are yours: they stay on the device.\n";
  });
}

}  // namespace corv::host
