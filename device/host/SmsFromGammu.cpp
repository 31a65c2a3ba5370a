#include "device/host/SmsFromGammu.h"

#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

#include "base/UniqueResource.h"
#include "device/host/DeviceHost.h"
#include "device/system/Device.h"
#include "device/system/control/ControlSocket.h"
#include "device/system/control/HostProtocol.h"
#include "device/system/messaging/GammuEnvironment.h"
#include "device/system/messaging/SmsDelivery.h"
#include "platform/ErrorCodes.h"
#include "text/Utf.h"

namespace corv::host {
namespace {

// The SMS is stored in the Inbox of the stopped device, to be shown to the rule
// clients when it boots; a device that started meanwhile is told to look.
void Keep(const device::DeviceRoot& root, const device::GammuSms& sms) {
  device::Device& device = device::BindThisDevice(root.Root(), "corvdevice");
  auto kept = device::SmsDelivery(device).Keep(sms.from, sms.text);
  if (!kept) throw VerbFailure{"the SMS was refused: " + kept.ErrorMessage()};
  device.Host().Poke(device::host_protocol::kSmsTopic);
  std::cout << "kept in the SMS inbox until the device starts\n";
}

// Whether the device host takes requests now: a device that is booting or going down
// holds its lock without listening.
bool Listening(const device::DeviceRoot& root) {
  auto address = device::SocketAddress::For(device::ControlSocketPath(root));
  if (!address) return false;
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return probe && ::connect(probe.Get(), address->Get(), address->Length()) == 0;
}

}  // namespace

std::string RefusalOf(const device::ControlMessage& answer) {
  std::string reason = device::FailureText(answer);
  return reason.empty() ? "no reason given" : reason;
}

void ReceiveSmsFromGammu(const VerbContext& context) {
  device::DeviceRoot root = context.RequireDevice();
  auto sms = device::ReadGammuSms(device::GammuEnvironmentOf(environ));
  if (!sms) throw VerbFailure{"the SMS from gammu-smsd was refused: " + sms.ErrorMessage()};
  if (!sms->localeWarning.empty())
    std::cerr << "corvdevice: warning: " << sms->localeWarning << "\n";
  if (!DeviceHost::IsRunning(root)) return Keep(root, *sms);

  namespace protocol = device::host_protocol;
  auto answer = device::SendControlRequest(
      root, protocol::ToJson(protocol::SmsRequest{sms->from, sms->text}));
  if (!answer) {
    // A host that does not listen never took the SMS: one that is booting hands it
    // over once told, one that went down at its next boot. One that took it and did
    // not answer in time may still store it, so it is not kept twice.
    if (!Listening(root)) return Keep(root, *sms);
    throw VerbFailure{"the SMS was not handed to the device: " + answer.ErrorMessage()};
  }
  if (!device::Succeeded(*answer)) {
    // The transport takes no SMS while the device stops or before it runs.
    if (device::FailureCode(*answer) == ERROR_NOT_READY) return Keep(root, *sms);
    throw VerbFailure{"the SMS was refused: " + RefusalOf(*answer)};
  }
  // One line says what became of the SMS, with what went wrong on its way.
  protocol::SmsAnswer delivery = protocol::SmsAnswerFrom(*answer);
  std::string outcome = delivery.delivered
                            ? "delivered to the SMS inbox"
                            : "deleted by the rule client " + ToUtf8(delivery.deletedBy);
  for (const std::string& note : delivery.notes) outcome += "; " + note;
  std::cout << outcome << "\n";
}

}  // namespace corv::host
