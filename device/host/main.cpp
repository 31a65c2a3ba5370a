// corvdevice: the emulated device and its command line.
#include <iostream>

#include "device/host/Verb.h"

namespace corv::host {

device::DeviceRoot VerbContext::Device() const {
  return device::DeviceRoot(device::DeviceRoot::Locate(deviceOption));
}

device::DeviceRoot VerbContext::RequireDevice() const {
  device::DeviceRoot root = Device();
  if (!root.Exists()) {
    throw VerbFailure{"no device at " + root.Root().string() +
                      "; create one with `corvdevice init`"};
  }
  return root;
}

}  // namespace corv::host

int main(int argc, char** argv) {
  using namespace corv::host;
  CLI::App app{"corvdevice: the emulated phone that Corvane runs on"};
  app.require_subcommand(1);
  VerbContext context;
  app.add_option("--device", context.deviceOption,
                 "device folder (default: $CORVANE_DEVICE, else ~/.local/share/corvane/device)");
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
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::cerr << "corvdevice: " << error.what() << "; see `corvdevice --help`\n";
    return 2;
  } catch (const VerbFailure& failure) {
    std::cerr << "corvdevice: " << failure.message << "\n";
    return failure.exitCode;
  }
  return context.exitCode;
}
