// `install` and `uninstall`: the installation package of Corvane, carried out in the
// phone installer's order around the installer hooks of CVSetup. Once the Init hook
// has stopped the service, whatever fails, the closing steps still run (the service
// is started again) and one line says what failed; the device never holds half a
// package.
#include <chrono>
#include <iostream>
#include <thread>

#include "base/SystemNames.h"
#include "device/host/CorvanePackage.h"
#include "device/host/DeviceHost.h"
#include "device/host/PackageFiles.h"
#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/process/DeviceProcesses.h"
#include "device/system/process/SharedLibrary.h"
#include "device/system/registry/SqliteRegistry.h"
#include "device/system/window/PhoneKey.h"
#include "device/system/window/WindowSystem.h"
#include "platform/Services.h"
#include "platform/WindowManager.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsRegistry.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

namespace fs = std::filesystem;

// How long the installer waits for the programs that the Init hook closed to end.
constexpr auto kProgramsEndLimit = std::chrono::seconds(10);

fs::path HostPathOf(const device::DeviceRoot& root, const std::u16string& devicePath) {
  auto host = root.ToHostPath(devicePath);
  if (!host) throw VerbFailure{host.ErrorMessage()};
  return *host;
}

// Every package file with its place in the built package and on the device.
std::vector<PlacedFile> PlaceOnDevice(const device::DeviceRoot& root, const fs::path& package) {
  std::vector<PlacedFile> placed;
  for (const PackageFile& file : kPackage) {
    placed.push_back(
        PlacedFile{&file, package / file.built, HostPathOf(root, Installed(file.installed))});
  }
  return placed;
}

template <typename Function>
Function* Entry(const device::SharedLibrary& library, const char* name, const std::string& file) {
  auto* entry = reinterpret_cast<Function*>(::dlsym(library.Get(), name));
  if (entry == nullptr) throw VerbFailure{file + " has no " + name};
  return entry;
}

// Calls a registration entry of an installed library (none when it is not there).
Result<void> CallRegistration(const device::DeviceRoot& root, const char* library,
                              const char* entry) {
  auto host = HostPathOf(root, Installed(library));
  std::error_code error;
  if (!fs::exists(host, error)) return {};
  auto loaded = device::LoadSharedLibrary(host);
  if (!loaded) return Error{loaded.ErrorMessage()};
  auto* call = reinterpret_cast<HRESULT (*)()>(::dlsym(loaded->Get(), entry));
  if (call == nullptr) return Error{std::string(library) + " has no " + entry};
  bool done = SUCCEEDED(call());
  std::cout << "  " << entry << " of " << library << ": " << (done ? "done" : "failed") << "\n";
  if (!done) return Error{entry + std::string(" of ") + library + " failed"};
  return {};
}

device::Device& RunningDevice(const VerbContext& context) {
  device::DeviceRoot root = context.RequireDevice();
  if (!DeviceHost::IsRunning(root)) {
    throw VerbFailure{"the device at " + root.Root().string() +
                      " is not running; start it first with `corvdevice start`"};
  }
  return device::BindThisDevice(root.Root(), "corvdevice");
}

// The package's programs that run on the device now: the ones the Init hook closes.
std::vector<device::DeviceProcess> PackageProgramsRunning(const device::DeviceRoot& root,
                                                          const std::vector<PlacedFile>& placed) {
  std::vector<device::DeviceProcess> programs;
  for (const device::DeviceProcess& process : device::RunningDeviceProcesses(root)) {
    for (const PlacedFile& file : placed) {
      std::error_code error;
      if (file.file->program && process.program == fs::weakly_canonical(file.target, error)) {
        programs.push_back(process);
      }
    }
  }
  return programs;
}

// Waits, for a while, until the programs the Init hook closed have ended. One that
// does not end is no failure: it keeps the file it started from.
void WaitForClosedPrograms(std::vector<device::DeviceProcess> programs) {
  for (const auto& process :
       device::WaitForDeviceProcesses(std::move(programs), kProgramsEndLimit)) {
    std::cout << "  " << process.program.filename().string() << " (process " << process.pid
              << ") still runs; it keeps the file it started from\n";
  }
}

bool ServiceRuns(device::Device& device) {
  HANDLE service =
      device.GetPlatform().services->GetServiceHandle(names::kServiceDeviceName, nullptr, nullptr);
  return service != nullptr && service != INVALID_HANDLE_VALUE;
}

std::string ServiceOutcome(device::Device& device) {
  return ServiceRuns(device) ? "the service runs again" : "the service does not run";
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

// The files, the settings key and the registrations, once the Init hook has run; the
// first failure, if any.
Result<void> InstallPackage(device::Device& device, const std::vector<PlacedFile>& placed) {
  const device::DeviceRoot& root = device.Root();
  fs::path folder = HostPathOf(root, kInstallFolder);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error{"cannot create " + folder.string() + ": " + error.message()};
  if (auto put = PutPackageFiles(placed); !put)
    return Error{put.ErrorMessage() + "; the files from before are kept"};
  for (const PlacedFile& file : placed)
    std::cout << "  copied " << ToUtf8(Installed(file.file->installed)) << "\n";
  SettingsRegistry settingsKey(device.Registry());
  LONG created = settingsKey.CreateKey(HKEY_CURRENT_USER, settings::kKeyPath, nullptr,
                                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, nullptr);
  if (created != ERROR_SUCCESS) {
    return Error{"cannot create HKEY_CURRENT_USER\\" + ToUtf8(settings::kKeyPath) + " (error " +
                 std::to_string(created) + ")"};
  }
  std::cout << "  created HKEY_CURRENT_USER\\" << ToUtf8(settings::kKeyPath) << "\n";
  Result<void> registered;
  for (const char* library : kSelfRegistering) {
    auto called = CallRegistration(root, library, "DllRegisterServer");
    if (!called && registered) registered = called;
  }
  return registered;
}

// Unregisters and removes the package, once the Init hook has run. On a failure it
// puts back what it had taken away and starts the service again if it ran before.
Result<void> RemovePackage(device::Device& device, const std::vector<PlacedFile>& placed,
                           bool serviceRan) {
  const device::DeviceRoot& root = device.Root();
  auto registerAgain = [&] {
    for (const char* library : kSelfRegistering)
      (void)CallRegistration(root, library, "DllRegisterServer");
    if (serviceRan) device.GetPlatform().services->ActivateService(names::kServiceName, 0);
  };
  for (const char* library : kSelfRegistering) {
    if (auto called = CallRegistration(root, library, "DllUnregisterServer"); !called) {
      registerAgain();
      return Error{called.ErrorMessage() + "; nothing was removed, and " + ServiceOutcome(device)};
    }
  }
  auto aside = FilesAside::Move(placed);
  if (!aside) {
    registerAgain();
    return Error{aside.ErrorMessage() + "; nothing was removed, and " + ServiceOutcome(device)};
  }
  aside->Delete();
  for (const PlacedFile& file : placed)
    std::cout << "  removed " << ToUtf8(Installed(file.file->installed)) << "\n";
  return {};
}

}  // namespace

void AddInstallVerbs(CLI::App& app, VerbContext& context) {
  auto* install = app.add_subcommand("install", "install Corvane on the running device");
  auto* from =
      install
          ->add_option("--from", "the folder of the built package (default: this program's folder)")
          ->type_name("DIR");
  auto* reset = install->add_option("--reset", "the answer to the restart question: yes or no")
                    ->check(CLI::IsMember({"yes", "no"}))
                    ->default_val("no");
  install->callback([&context, from, reset] {
    device::Device& device = RunningDevice(context);
    const device::DeviceRoot& root = device.Root();
    fs::path package = from->count() > 0 ? fs::path(from->as<std::string>())
                                         : fs::read_symlink("/proc/self/exe").parent_path();
    for (const PackageFile& file : kPackage) {
      std::error_code error;
      if (!fs::is_regular_file(package / file.built, error)) {
        throw VerbFailure{std::string(file.built) + " is missing from " + package.string()};
      }
    }
    auto setup = device::LoadSharedLibrary(package / "CVSetup.so");
    if (!setup) throw VerbFailure{setup.ErrorMessage()};
    auto* installInit = Entry<int(HWND, BOOL, BOOL, LPCWSTR)>(*setup, "Install_Init", "CVSetup.so");
    auto* installExit = Entry<int(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD)>(
        *setup, "Install_Exit", "CVSetup.so");
    std::vector<PlacedFile> placed = PlaceOnDevice(root, package);
    std::error_code error;
    bool before = fs::exists(HostPathOf(root, Installed("CorvSvc.dll")), error);
    std::vector<device::DeviceProcess> open = PackageProgramsRunning(root, placed);

    std::cout << "Install_Init\n";
    installInit(nullptr, TRUE, before, kInstallFolder);
    WaitForClosedPrograms(std::move(open));
    Result<void> installed = InstallPackage(device, placed);

    std::cout << "Install_Exit (the restart question is answered " << reset->as<std::string>()
              << ")\n";
    std::thread answer = AnswerMessageBox(device, reset->as<std::string>() == "yes");
    installExit(nullptr, kInstallFolder, 0, 0, 0, 0, 0);
    answer.join();
    if (!installed) {
      bool restarting = reset->as<std::string>() == "yes";
      throw VerbFailure{"installation failed: " + installed.ErrorMessage() + "; " +
                        (restarting ? "the device restarts" : ServiceOutcome(device))};
    }
    std::cout << "Corvane is installed in " << ToUtf8(kInstallFolder) << "\n";
  });

  auto* uninstall = app.add_subcommand("uninstall", "remove Corvane from the running device");
  uninstall->callback([&context] {
    device::Device& device = RunningDevice(context);
    const device::DeviceRoot& root = device.Root();
    fs::path setupFile = HostPathOf(root, Installed("CVSetup.dll"));
    std::error_code error;
    if (!fs::exists(setupFile, error)) throw VerbFailure{"Corvane is not installed on the device"};
    auto setup = device::LoadSharedLibrary(setupFile);
    if (!setup) throw VerbFailure{setup.ErrorMessage()};
    auto* uninstallInit = Entry<int(HWND, LPCWSTR)>(*setup, "Uninstall_Init", "CVSetup.dll");
    auto* uninstallExit = Entry<int(HWND)>(*setup, "Uninstall_Exit", "CVSetup.dll");
    // Removing needs the installed files only, not a package to take them from.
    std::vector<PlacedFile> placed = PlaceOnDevice(root, fs::path());
    std::vector<device::DeviceProcess> open = PackageProgramsRunning(root, placed);

    bool serviceRan = ServiceRuns(device);

    std::cout << "Uninstall_Init\n";
    uninstallInit(nullptr, kInstallFolder);
    WaitForClosedPrograms(std::move(open));
    if (auto removed = RemovePackage(device, placed, serviceRan); !removed) {
      throw VerbFailure{"removal failed: " + removed.ErrorMessage()};
    }
    std::cout << "Uninstall_Exit\n";
    uninstallExit(nullptr);
    std::cout
        << "Corvane is removed. The settings key HKEY_CURRENT_USER\\" << ToUtf8(settings::kKeyPath)
        << " and the accounts' settings file Corvane.xml are yours: they stay on the device.\n";
  });
}

}  // namespace corv::host
