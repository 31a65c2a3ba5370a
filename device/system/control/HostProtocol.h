// HostProtocol: what a process of the device asks the running device host on its
// control socket (one JSON request line, one JSON answer line), or what the host asks
// itself without the socket. The asking side (the service manager, the shell, the
// scheduler, the messaging library and the verbs of corvdevice) and the answering
// side (DeviceHost and the parts it hands requests to) both speak through these
// operations and structs; nothing else spells a field. Every answer is wrapped in the
// envelope of ControlAnswer.h.
//
// The decoders read a field of the wrong kind as nlohmann-json does: they throw its
// exception, which the control server answers as a malformed request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/system/Export.h"
#include "device/system/control/ControlAnswer.h"
#include "device/system/control/ControlSocket.h"
#include "platform/Types.h"

namespace corv::device::host_protocol {

// The operations, by their names on the wire.
inline constexpr std::string_view kActivateService = "activate-service";
inline constexpr std::string_view kServiceHandle = "service-handle";
inline constexpr std::string_view kDeregisterService = "deregister-service";
inline constexpr std::string_view kPoke = "poke";
inline constexpr std::string_view kSms = "sms";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kRestart = "restart";
inline constexpr std::string_view kStop = "stop";

// The topics of a poke: what changed, for the part of the host that waits on it.
inline constexpr std::string_view kScheduleTopic = "schedule";
inline constexpr std::string_view kClockTopic = "clock";
inline constexpr std::string_view kMailTopic = "mail";
inline constexpr std::string_view kSmsTopic = "sms";

// The operation a request names; empty when it names none.
CORV_SYSTEM_API std::string OperationOf(const ControlMessage& request);

// status, restart and stop: an operation without fields.
struct HostCommand {
  std::string_view op;
};
CORV_SYSTEM_API ControlMessage ToJson(const HostCommand& command);

// activate-service: loads the registered service of this name.
struct ActivateServiceRequest {
  std::u16string service;
  DWORD clientInfo = 0;
};
CORV_SYSTEM_API ControlMessage ToJson(const ActivateServiceRequest& request);
CORV_SYSTEM_API ActivateServiceRequest ActivateServiceRequestFrom(const ControlMessage& request);

// service-handle: the running service of a device name ("CVN0:").
struct ServiceHandleRequest {
  std::u16string device;
};
CORV_SYSTEM_API ControlMessage ToJson(const ServiceHandleRequest& request);
CORV_SYSTEM_API ServiceHandleRequest ServiceHandleRequestFrom(const ControlMessage& request);

// deregister-service: stops the running service of a handle.
struct DeregisterServiceRequest {
  std::uint64_t handle = 0;
};
CORV_SYSTEM_API ControlMessage ToJson(const DeregisterServiceRequest& request);
CORV_SYSTEM_API DeregisterServiceRequest
DeregisterServiceRequestFrom(const ControlMessage& request);

// poke: something of a topic changed.
struct PokeRequest {
  std::string_view topic;
};
CORV_SYSTEM_API ControlMessage ToJson(const PokeRequest& request);
// The topic of a poke, as sent.
CORV_SYSTEM_API std::string PokeTopicOf(const ControlMessage& request);

// sms: an SMS arrives from a sender.
struct SmsRequest {
  std::u16string from;
  std::u16string text;
};
CORV_SYSTEM_API ControlMessage ToJson(const SmsRequest& request);
CORV_SYSTEM_API SmsRequest SmsRequestFrom(const ControlMessage& request);

// The answer of activate-service and of service-handle (which alone names the dll).
struct ServiceAnswer {
  std::uint64_t handle = 0;
  std::u16string dll;
};
CORV_SYSTEM_API ControlMessage ToJson(const ServiceAnswer& answer);
CORV_SYSTEM_API ServiceAnswer ServiceAnswerFrom(const ControlMessage& answer);

// The answer of sms: whether the SMS reached the inbox or which rule client deleted
// it, what went wrong on its way, and the journal entries the delivery wrote.
struct SmsAnswer {
  bool delivered = true;
  std::u16string deletedBy;
  std::vector<std::string> notes;
  ControlMessage events = ControlMessage::array();
};
CORV_SYSTEM_API ControlMessage ToJson(const SmsAnswer& answer);
CORV_SYSTEM_API SmsAnswer SmsAnswerFrom(const ControlMessage& answer);

// One running service, as status lists it.
struct RunningService {
  std::u16string service;
  std::u16string device;
  std::u16string dll;
};
CORV_SYSTEM_API ControlMessage ToJson(const RunningService& service);

// The answer of status: the host's process and its running services (as JSON, the
// form `corvdevice status` prints).
struct StatusAnswer {
  long pid = 0;
  ControlMessage services = ControlMessage::array();
};
CORV_SYSTEM_API ControlMessage ToJson(const StatusAnswer& answer);
CORV_SYSTEM_API StatusAnswer StatusAnswerFrom(const ControlMessage& answer);

}  // namespace corv::device::host_protocol
