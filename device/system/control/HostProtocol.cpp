/*
 * Translates between the structs of the host's operations and their JSON form. An asker encodes a
 * request with ToJson, the answering side picks the decoder by OperationOf, and the answer travels
 * back through a second such pair. Text is UTF-16 in most structs and UTF-8 on the wire. Absent
 * fields get defaults in the decoders, so an encoder and its decoder must agree on field names and
 * on what absence means.
 */
#include "device/system/control/HostProtocol.h"

#include <utility>

#include "text/Utf.h"

namespace corv::device::host_protocol {
namespace {

// A text field, empty when absent; a field that is no text throws.
std::u16string TextOf(const ControlMessage& message, const char* name) {
  // The default stands in only for an absent field; one that is present with another kind, null
  // included, makes value() throw.
  return ToUtf16(message.value(name, std::string()));
}

ControlMessage Request(std::string_view op) { return ControlMessage{{"op", op}}; }

}  // namespace

std::string OperationOf(const ControlMessage& request) {
  return request.value("op", std::string());
}

ControlMessage ToJson(const HostCommand& command) { return Request(command.op); }

ControlMessage ToJson(const ActivateServiceRequest& request) {
  ControlMessage json = Request(kActivateService);
  json["service"] = ToUtf8(request.service);
  json["clientInfo"] = request.clientInfo;
  return json;
}

ActivateServiceRequest ActivateServiceRequestFrom(const ControlMessage& request) {
  // The host reads no client information; a sender's odd one is no reason to refuse.
  DWORD clientInfo = 0;
  // The parser stores a whole number without a minus sign as unsigned, so -1, 1.5 and "1" all
  // leave 0. So does 4294967296, one past the largest DWORD.
  if (const auto found = request.find("clientInfo");
      found != request.end() && found->is_number_unsigned() &&
      std::in_range<DWORD>(found->get<std::uint64_t>())) {
    clientInfo = static_cast<DWORD>(found->get<std::uint64_t>());
  }
  return {TextOf(request, "service"), clientInfo};
}

ControlMessage ToJson(const ServiceHandleRequest& request) {
  ControlMessage json = Request(kServiceHandle);
  json["device"] = ToUtf8(request.device);
  return json;
}

ServiceHandleRequest ServiceHandleRequestFrom(const ControlMessage& request) {
  return {TextOf(request, "device")};
}

ControlMessage ToJson(const DeregisterServiceRequest& request) {
  ControlMessage json = Request(kDeregisterService);
  json["handle"] = request.handle;
  return json;
}

DeregisterServiceRequest DeregisterServiceRequestFrom(const ControlMessage& request) {
  // A missing handle decodes as 0, so the receiver can't tell it from a 0 that was sent.
  return {request.value("handle", std::uint64_t{0})};
}

ControlMessage ToJson(const PokeRequest& request) {
  ControlMessage json = Request(kPoke);
  json["topic"] = request.topic;
  return json;
}

std::string PokeTopicOf(const ControlMessage& request) {
  return request.value("topic", std::string());
}

ControlMessage ToJson(const SmsRequest& request) {
  ControlMessage json = Request(kSms);
  json["from"] = ToUtf8(request.from);
  json["text"] = ToUtf8(request.text);
  return json;
}

SmsRequest SmsRequestFrom(const ControlMessage& request) {
  return {TextOf(request, "from"), TextOf(request, "text")};
}

ControlMessage ToJson(const ServiceAnswer& answer) {
  ControlMessage json = Success();
  json["handle"] = answer.handle;
  // Left out when empty, which ServiceAnswerFrom reads back as empty, so the struct survives the
  // round trip.
  if (!answer.dll.empty()) json["dll"] = ToUtf8(answer.dll);
  return json;
}

ServiceAnswer ServiceAnswerFrom(const ControlMessage& answer) {
  return {answer.value("handle", std::uint64_t{0}), TextOf(answer, "dll")};
}

ControlMessage ToJson(const SmsAnswer& answer) {
  ControlMessage json = Success();
  json["delivered"] = answer.delivered;
  json["by"] = ToUtf8(answer.deletedBy);
  json["notes"] = answer.notes;
  json["events"] = answer.events;
  return json;
}

SmsAnswer SmsAnswerFrom(const ControlMessage& answer) {
  // An absent "delivered" counts as delivered, so a deletion has to be sent as an explicit false.
  // The events are passed on as they came, whatever their kind.
  SmsAnswer decoded{.delivered = answer.value("delivered", true),
                    .deletedBy = TextOf(answer, "by"),
                    .notes = {},
                    .events = answer.value("events", ControlMessage::array())};
  // Notes that are no array are ignored, yet an entry within the array that is no text throws.
  if (const auto notes = answer.find("notes"); notes != answer.end() && notes->is_array()) {
    for (const auto& note : *notes) decoded.notes.push_back(note.get<std::string>());
  }
  return decoded;
}

// Carries no "ok", because it is an element of the status answer's services array and not an
// answer in itself.
ControlMessage ToJson(const RunningService& service) {
  return ControlMessage{{"service", ToUtf8(service.service)},
                        {"device", ToUtf8(service.device)},
                        {"dll", ToUtf8(service.dll)}};
}

ControlMessage ToJson(const StatusAnswer& answer) {
  ControlMessage json = Success();
  json["pid"] = answer.pid;
  // The services are JSON already: whoever fills the answer encodes each RunningService first.
  json["services"] = answer.services;
  return json;
}

StatusAnswer StatusAnswerFrom(const ControlMessage& answer) {
  // The type of the default decides what value() returns: 0L reads the pid as a long, like the
  // field it fills.
  return {answer.value("pid", 0L), answer.value("services", ControlMessage::array())};
}

}  // namespace corv::device::host_protocol
