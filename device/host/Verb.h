// What every corvdevice verb shares: the device it works on and how it fails. A verb
// that cannot do its job throws VerbFailure; main prints it as one line on stderr and
// exits with its code (1 failure, 2 bad usage).
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "device/system/files/DeviceRoot.h"

namespace corv::host {

struct VerbFailure {
  std::string message;
  int exitCode = 1;
};

// The failure of a verb that reaches the device's programs (screen, key): when the
// device is not running it says so, otherwise it gives the reason.
VerbFailure ProgramsFailure(const device::DeviceRoot& root, const std::string& reason);

class VerbContext {
 public:
  // The value of the global --device option, if given.
  std::optional<std::filesystem::path> deviceOption;
  // The verb's exit status, 0 unless the verb sets it.
  int exitCode = 0;

  // The device the command names, whether or not it exists yet.
  device::DeviceRoot Device() const;
  // The device the command names; a VerbFailure naming the folder when there is none.
  device::DeviceRoot RequireDevice() const;
};

// Each verb adds its subcommand and its callback to the application.
void AddInitVerb(CLI::App& app, VerbContext& context);
void AddStartVerbs(CLI::App& app, VerbContext& context);
void AddStatusVerb(CLI::App& app, VerbContext& context);
void AddClockVerb(CLI::App& app, VerbContext& context);
void AddRegVerb(CLI::App& app, VerbContext& context);
void AddRunVerb(CLI::App& app, VerbContext& context);
void AddLogVerb(CLI::App& app, VerbContext& context);
void AddCedbVerb(CLI::App& app, VerbContext& context);
void AddRegsvrVerb(CLI::App& app, VerbContext& context);
void AddInstallVerbs(CLI::App& app, VerbContext& context);
void AddDemoVerb(CLI::App& app, VerbContext& context);
void AddSmsVerb(CLI::App& app, VerbContext& context);
void AddMailVerb(CLI::App& app, VerbContext& context);
void AddScreenVerb(CLI::App& app, VerbContext& context);
void AddKeyVerb(CLI::App& app, VerbContext& context);
void AddGammuConfigVerb(CLI::App& app, VerbContext& context);
void AddAccountVerb(CLI::App& app, VerbContext& context);

}  // namespace corv::host
