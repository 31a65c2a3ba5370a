// EmlMessage: a mail message as RFC 5322 bytes (an .eml file, or what a mail server
// delivers), read through the MIME library into what the message stores keep of
// it, and written from what the device sends. Reading never fails on what the
// fields say: a field that cannot be understood is left empty; only bytes without
// any header field are refused. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/messaging/MailDate.h"

namespace corv::device {

struct MailContent {
  std::u16string subject;
  std::u16string senderName;
  std::u16string senderAddress;
  std::u16string to;
  // The Date field in UTC ticks since 1601; none when missing or not a date.
  std::optional<std::int64_t> dateUtcTicks;
  // The message's text: its text/plain part, decoded from its transfer encoding and
  // charset; empty when it has none.
  std::u16string body;
  // The Message-ID field without its angle brackets; empty when there is none.
  std::string messageId;
};

// Reads a message: its header fields decoded from RFC 2047 words and 8-bit text in
// any charset iconv knows, and its text unless headersOnly. The bytes may end after
// the header (a headers-only download reads only the start). The message's size is
// the caller's: a server says it, a file has it.
CORV_SYSTEM_API Result<MailContent> ParseEml(std::string_view bytes, bool headersOnly);

// A message the device sends, dated utcTicks, with a new Message-ID: CRLF line ends
// and 7-bit text, as SMTP carries it.
CORV_SYSTEM_API std::string ComposeEml(const MailContent& mail, std::int64_t utcTicks);

}  // namespace corv::device
