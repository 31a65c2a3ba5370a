// EmlMessage: a mail message as an .eml file holds it (header fields, a blank line,
// the body), read into what the message stores keep of it, and written from what
// the device sends. Reading never fails on what the fields say: a field that cannot
// be understood is left empty; only a file without any header field is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

struct MailContent {
  std::u16string subject;
  std::u16string senderName;
  std::u16string senderAddress;
  std::u16string to;
  // The Date field in UTC ticks since 1601; none when missing or not a date.
  std::optional<std::int64_t> dateUtcTicks;
  std::u16string body;
  // The Message-ID field as it stands, "<id@host>"; empty when there is none.
  std::u16string messageId;
};

// The header fields of the file, and the body unless headersOnly; the file may be
// cut after its header (a headers-only download reads only its start).
CORV_SYSTEM_API Result<MailContent> ParseEml(std::string_view file, bool headersOnly);

// An .eml file of a message the device sends, dated utcTicks.
CORV_SYSTEM_API std::string ComposeEml(const MailContent& mail, std::int64_t utcTicks);

// RFC 5322 dates: "Tue, 22 Dec 2026 23:30:05 +0100" to UTC ticks, and back (in UTC).
CORV_SYSTEM_API std::optional<std::int64_t> ParseMailDate(std::string_view text);
CORV_SYSTEM_API std::string FormatMailDate(std::int64_t utcTicks);

}  // namespace corv::device
