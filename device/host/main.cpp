// corvdevice: the emulated device and its command line.
#include <exception>
#include <iostream>
#include <string_view>

#include "device/host/UsageErrors.h"
#include "device/host/Verb.h"

namespace corv::host {

device::DeviceRoot VerbContext::Device() const {
  return device::DeviceRoot(device::DeviceRoot::Locate(deviceOption));
}

device::DeviceRoot VerbContext::RequireDevice() const {
  device::DeviceRoot root = Device();
  if (!root.Exists()) {
    // Only the message is given, so exitCode keeps its default of 1.
    throw VerbFailure{"no device at " + root.Root().string() +
                      "; create one with `corvdevice init`"};
  }
  return root;
}

}  // namespace corv::host

namespace {

constexpr const char* kEmptyDevice =
    "is empty; name the device's folder, or leave the option out for the default device";

// CLI11 reads "--device=" as an option whose value is the next argument.
bool NamesAnEmptyDevice(int argc, char** argv) {
  // Starts at 1 to pass over the program's name. Only the exact argument "--device=" matches; in
  // "--device= init" the parser would otherwise take "init" as the folder.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--device=") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corv::host;
  // Has to come before the parse, since afterwards the option would already hold the next
  // argument. The check on the option below covers the other form, an empty string given as a
  // separate argument.
  if (NamesAnEmptyDevice(argc, argv)) {
    std::cerr << "corvdevice: --device: " << kEmptyDevice << "; see `corvdevice --help`\n";
    return 2;
  }
  CLI::App app{"corvdevice: the emulated phone that Corvane runs on"};
  // Exactly one verb must be named at the top level; a command line without one ends in the
  // ParseError branch below.
  app.require_subcommand(1);
  app.set_version_flag("--version", "corvdevice " CORVANE_VERSION);
  // The --device option writes into this object during the parse, and main reads exitCode from it
  // at the end, so it must outlive both.
  VerbContext context;
  // An empty folder name is refused rather than taken for the default: a script whose
  // variable is unset must not work on the user's own device.
  app.add_option("--device", context.deviceOption,
                 "device folder (default: $CORVANE_DEVICE, else ~/.local/share/corvane/device)")
      ->check([](const std::string& folder) {
        // For CLI11 a check that returns an empty string accepts the value; other text is the
        // reason for refusing it.
        return folder.empty() ? std::string(kEmptyDevice) : std::string();
      });
  AddInitVerb(app, context);
  AddStartVerbs(app, context);
  AddClockVerb(app, context);
  AddRegVerb(app, context);
  AddRunVerb(app, context);
  AddLogVerb(app, context);
  AddCedbVerb(app, context);
  AddRegsvrVerb(app, context);
  AddInstallVerbs(app, context);
  AddDemoVerb(app, context);
  AddSmsVerb(app, context);
  AddMailVerb(app, context);
  AddScreenVerb(app, context);
  AddKeyVerb(app, context);
  AddGammuConfigVerb(app, context);
  AddAccountVerb(app, context);
  try {
    // Verb callbacks run inside parse, so their VerbFailure exceptions arrive here together with
    // the parser's own errors. The help and version requests derive from ParseError and must be
    // caught before it, or they would be reported as bad usage with exit code 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    std::cerr << "corvdevice: " << UsageMessage(app, error) << "\n";
    return 2;
  } catch (const VerbFailure& failure) {
    std::cerr << "corvdevice: " << failure.message << "\n";
    return failure.exitCode;
  } catch (const std::exception& error) {
    std::cerr << "corvdevice: " << error.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "corvdevice: an unexpected failure\n";
    return 1;
  }
  // Reached when nothing was thrown; a verb can still have set a status other than 0.
  return context.exitCode;
}
