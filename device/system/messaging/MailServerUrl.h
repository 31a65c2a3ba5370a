// MailServerUrl: the URL of an account's mail server ("imaps://ann@mail.example.com:993"),
// read by libcurl's URL parser, and the password file that goes with it.
#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"
#include "device/system/Export.h"

namespace corv::device {

enum class ServerDirection { Incoming, Outgoing };
enum class MailProtocol { Imap, Pop3, Smtp };

struct ServerUrl {
  MailProtocol protocol = MailProtocol::Imap;
  // imaps, pop3s and smtps speak TLS from the start; the others must STARTTLS.
  bool implicitTls = false;
  std::string user;
  std::string host;
  // The URL without the user and the path: "imaps://mail.example.com:993".
  std::string base;
  // 127.0.0.0/8, ::1 or localhost: the one place plain text may go.
  bool loopback = false;
};

// The server URL for that direction; an error naming what is wrong with it (another
// scheme, a password in it, a path or query).
CORV_SYSTEM_API Result<ServerUrl> ParseServerUrl(std::string_view url, ServerDirection direction);

// The password of a password file: its first line. A file that others may read is
// refused, so that a password never lies open on the machine.
CORV_SYSTEM_API Result<std::string> ReadPasswordFile(const std::string& file);

}  // namespace corv::device
