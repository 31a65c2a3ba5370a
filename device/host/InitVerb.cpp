// `corvdevice init [--account NAME]... [--force]`: creates a device.
#include <iostream>
#include <memory>

#include "device/host/Verb.h"
#include "device/system/DeviceSetup.h"
#include "text/Utf.h"

namespace corv::host {

// Registers the options now, but the work happens in the callback, once the command line has been
// parsed. The context is captured by reference and must outlive the app's parsing.
void AddInitVerb(CLI::App& app, VerbContext& context) {
  // Shared ownership keeps the option values alive after this function returns: the parser writes
  // to them and the callback reads them later.
  auto force = std::make_shared<bool>(false);
  auto accounts = std::make_shared<std::vector<std::string>>();
  CLI::App* init = app.add_subcommand(
      "init",
      "create a device: its file system, settings, journal, registry and the message stores "
      "SMS, MMS, ActiveSync and one per account");
  init->add_option("--account", *accounts,
                   "an e-mail account: a message store of that name and its mail server "
                   "DIR/mailserver/NAME/ (repeatable)");
  init->add_flag("--force", *force,
                 "replace the device at the folder; a folder that holds anything else is never "
                 "touched");
  auto locale =
      init->add_option("--locale", "the device's locale: en-US (the default), en-GB or de-DE")
          ->type_name("LOCALE")
          ->default_val("en-US");
  init->callback([&context, force, locale, accounts] {
    device::DeviceRoot root = context.Device();
    std::error_code error;
    // The config file is what marks a folder as holding a device. If the check itself fails,
    // exists gives false and CreateDevice goes on to decide.
    if (!*force && std::filesystem::exists(root.ConfigFile(), error)) {
      throw VerbFailure{"a device exists at " + root.Root().string() +
                        "; `corvdevice init --force` replaces it"};
    }
    // Without --account the list stays empty; each name given is converted from UTF-8 to UTF-16
    // below.
    device::DeviceSetupOptions options{
        .replace = *force, .locale = locale->as<std::string>(), .accounts = {}};
    for (const std::string& account : *accounts) options.accounts.push_back(ToUtf16(account));
    auto created = device::CreateDevice(root, options);
    if (!created) throw VerbFailure{created.ErrorMessage()};
    std::cout << "created a device at " << root.Root().string() << "\n";
  });
}

}  // namespace corv::host
