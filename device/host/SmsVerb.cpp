// `corvdevice sms FROM TEXT`: an SMS arrives at the running device, whose SMS
// transport stores it and shows it to the registered rule clients; the verb tells
// what became of it and what the rule clients set off: the send/receives they
// started and the starts they scheduled, with the accounts queued for them.
#include <algorithm>
#include <iostream>
#include <memory>

#include "device/host/CorvaneSettings.h"
#include "device/host/DeviceHost.h"
#include "device/host/SmsFromGammu.h"
#include "device/host/TerminalText.h"
#include "device/host/Verb.h"
#include "device/system/control/HostProtocol.h"
#include "text/Utf.h"

namespace corv::host {
namespace {

// The accounts the deferred send/receives wait for; the starter syncs them all.
std::string QueuedAccounts(const device::DeviceRoot& root) {
  std::string names;
  for (const std::string& name :
       ReadAccountQueue(device::BindThisDevice(root.Root(), "corvdevice"))) {
    names += (names.empty() ? "" : ", ") + Printable(name);
  }
  return names.empty() ? "none" : names;
}

// One line for each thing the SMS set off, in order; a rule client that schedules
// the same start for several accounts gets one line for it.
void PrintCaused(const device::DeviceRoot& root, const device::ControlMessage& events) {
  std::vector<std::string> lines;
  for (const auto& entry : events) {
    std::string event = entry.value("event", std::string());
    std::string line;
    if (event == "MailSyncMessages") {
      line = "send/receive of " + Printable(entry.value("account", std::string())) + " started";
    } else if (event == "CeRunAppAtTime" && entry["at"].is_string()) {
      line = "deferred: " + Printable(entry.value("path", std::string())) + " is scheduled for " +
             ShownTime(entry.value("at", std::string())) +
             " and will sync the accounts of AccountQueue: " + QueuedAccounts(root);
    }
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
    }
  }
  for (const std::string& line : lines) std::cout << "  " << line << "\n";
}

}  // namespace

void AddSmsVerb(CLI::App& app, VerbContext& context) {
  auto from = std::make_shared<std::string>();
  auto text = std::make_shared<std::string>();
  CLI::App* sms = app.add_subcommand(
      "sms",
      "an SMS arrives: the running device's SMS transport stores it in the SMS inbox and calls "
      "the registered rule clients (the device must be running)");
  auto fromGammu = std::make_shared<bool>(false);
  CLI::Option* fromOption = sms->add_option("FROM", *from, "the sender's address");
  CLI::Option* textOption = sms->add_option("TEXT", *text, "the text");
  sms->add_flag("--from-gammu", *fromGammu,
                "the SMS that gammu-smsd received, from its environment, as its RunOnReceive "
                "program (see `corvdevice gammu-config`); kept for the next boot when the "
                "device is stopped");
  sms->callback([&context, from, text, fromGammu, fromOption, textOption] {
    if (*fromGammu) return ReceiveSmsFromGammu(context);
    if (fromOption->count() == 0 || textOption->count() == 0) {
      throw VerbFailure{"sms needs FROM and TEXT, or --from-gammu; see `corvdevice sms --help`", 2};
    }
    device::DeviceRoot root = context.RequireDevice();
    if (!DeviceHost::IsRunning(root)) {
      throw VerbFailure{"the device is not running; start it with `corvdevice start`"};
    }
    // Text that is not UTF-8 reaches the device with its bad bytes replaced.
    namespace protocol = device::host_protocol;
    auto answer = device::SendControlRequest(
        root, protocol::ToJson(protocol::SmsRequest{ToUtf16(*from), ToUtf16(*text)}));
    if (!answer) throw VerbFailure{answer.ErrorMessage()};
    if (!device::Succeeded(*answer))
      throw VerbFailure{"the SMS was refused: " + RefusalOf(*answer)};
    protocol::SmsAnswer delivery = protocol::SmsAnswerFrom(*answer);
    for (const std::string& note : delivery.notes)
      std::cerr << "corvdevice: note: " << note << "\n";
    if (delivery.delivered) {
      std::cout << "delivered to the SMS inbox\n";
    } else {
      std::cout << "deleted by the rule client " << ToUtf8(delivery.deletedBy) << "\n";
    }
    PrintCaused(root, delivery.events);
  });
}

}  // namespace corv::host
