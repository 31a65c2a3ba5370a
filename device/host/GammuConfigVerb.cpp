// `corvdevice gammu-config [--modem DEVICE]`: a gammu-smsd configuration that makes a
// real GSM modem the device's SMS source. The daemon keeps nothing itself (the null
// service) and runs `corvdevice sms --from-gammu` on this device for every SMS.
#include <filesystem>
#include <iostream>
#include <memory>

#include "device/host/Verb.h"

namespace corv::host {
namespace {

// The daemon runs RunOnReceive through the shell: each word is single-quoted.
std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A value on one line of the configuration file.
std::string ConfigValue(const std::string& value, const char* what) {
  if (value.find_first_of("\n\r") != std::string::npos) {
    throw VerbFailure{std::string("the ") + what +
                      " has a line break, which gammu-smsd's "
                      "configuration file cannot hold"};
  }
  return value;
}

}  // namespace

void AddGammuConfigVerb(CLI::App& app, VerbContext& context) {
  auto modem = std::make_shared<std::string>("/dev/ttyUSB0");
  CLI::App* verb = app.add_subcommand(
      "gammu-config",
      "print a gammu-smsd configuration that hands every SMS the modem receives to this device");
  verb->add_option("--modem", *modem, "the modem's serial device")->capture_default_str();
  verb->callback([&context, modem] {
    device::DeviceRoot root = context.RequireDevice();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string folder = std::filesystem::absolute(root.Root()).lexically_normal().string();
    std::string command = ConfigValue(ShellWord(self), "path of corvdevice") + " --device " +
                          ConfigValue(ShellWord(folder), "device folder") + " sms --from-gammu";
    std::cout
        << "# gammu-smsd configuration for the Corvane device in " << folder << "\n"
        << "# made by `corvdevice gammu-config`. Install it as /etc/gammu-smsdrc, or pass it\n"
        << "# with --config. Run the daemon as the user who owns the device folder (and who\n"
        << "# may use the modem, group dialout), and under a UTF-8 locale: under another one\n"
        << "# it hands every character outside ASCII to the device as \"?\".\n"
        << "#   LC_ALL=C.UTF-8 gammu-smsd --config FILE\n"
        << "# For the system's gammu-smsd service, add LC_ALL=C.UTF-8 to\n"
        << "# /etc/default/gammu-smsd.\n"
        << "\n"
        << "[gammu]\n"
        << "# The modem's serial device and protocol; `gammu-detect` lists what it finds.\n"
        << "device = " << ConfigValue(*modem, "modem device") << "\n"
        << "connection = at\n"
        << "\n"
        << "[smsd]\n"
        << "# The daemon stores no SMS of its own: each one goes to the device, which keeps\n"
        << "# it in its SMS inbox, and an SMS the device could not take is in the log.\n"
        << "Service = null\n"
        << "RunOnReceive = " << command << "\n"
        << "# How often, in seconds, the daemon asks the modem for received SMS.\n"
        << "CommTimeout = 5\n"
        << "ReceiveFrequency = 5\n"
        << "# Set PIN when the SIM card asks for one.\n"
        << "# PIN = 1234\n"
        << "LogFile = syslog\n";
  });
}

}  // namespace corv::host
