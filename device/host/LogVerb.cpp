// `log`: prints the device's journal, and with --follow what is added to it.
#include <fstream>
#include <iostream>
#include <thread>

#include "device/host/Verb.h"

namespace corv::host {

void AddLogVerb(CLI::App& app, VerbContext& context) {
  auto* log = app.add_subcommand("log", "print the device's journal");
  auto* follow = log->add_flag("--follow,-f")->description("keep printing what is added, until interrupted");
  log->callback([&context, follow] {
    device::DeviceRoot root = context.RequireDevice();
    std::ifstream in(root.JournalFile());
    std::string line;
    while (true) {
      while (std::getline(in, line)) std::cout << line << "\n";
      std::cout.flush();
      if (follow->count() == 0) return;
      in.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

}  // namespace corv::host
