// `corvdevice init [--force]`: creates a device.
#include <iostream>
#include <memory>

#include "device/host/Verb.h"
#include "device/system/DeviceSetup.h"

namespace corv::host {

void AddInitVerb(CLI::App& app, VerbContext& context) {
  auto force = std::make_shared<bool>(false);
  CLI::App* init = app.add_subcommand(
      "init", "create a device: its file system, settings, journal and registry");
  init->add_flag("--force", *force,
                 "replace the device at the folder; a folder that holds anything else is never "
                 "touched");
  auto locale = init->add_option("--locale", "the device's locale: en-US (the default), en-GB or de-DE")
                    ->default_val("en-US");
  init->callback([&context, force, locale] {
    device::DeviceRoot root = context.Device();
    std::error_code error;
    if (!*force && std::filesystem::exists(root.ConfigFile(), error)) {
      throw VerbFailure{"a device exists at " + root.Root().string() +
                        "; `corvdevice init --force` replaces it"};
    }
    auto created = device::CreateDevice(root, device::DeviceSetupOptions{.replace = *force, .locale = locale->as<std::string>()});
    if (!created) throw VerbFailure{created.ErrorMessage()};
    std::cout << "created a device at " << root.Root().string() << "\n";
  });
}

}  // namespace corv::host
