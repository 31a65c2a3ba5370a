// `corvdevice sms --from-gammu`: the RunOnReceive program of gammu-smsd. It reads the
// received SMS from the daemon's environment and hands it to the device's SMS
// transport as `corvdevice sms` does; on a stopped device it keeps the SMS in the SMS
// Inbox for the rule clients at the next boot. The daemon reads the program's output
// only once the program has ended, so it prints one line at most.
#pragma once

#include <string>

#include "device/host/Verb.h"
#include "device/system/control/ControlSocket.h"

namespace corv::host {

// Exits 0 once the SMS is stored; a VerbFailure saying why when it could not be.
void ReceiveSmsFromGammu(const VerbContext& context);

// Why the device refused an SMS, for both sms verbs; "no reason given" when the
// answer names none.
std::string RefusalOf(const device::ControlMessage& answer);

}  // namespace corv::host
