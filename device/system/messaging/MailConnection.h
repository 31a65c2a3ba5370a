// MailConnection: one libcurl session with an account's server for one send/receive.
// The requests of a session reuse its connection (and an IMAP session its selected
// mailbox). TLS is implicit for imaps, pop3s and smtps and required by STARTTLS
// otherwise, unless the server is on loopback; certificates are verified against
// the system's store or the account's CA file. The password is read from its file
// when the session is made and lives only in libcurl's handle. A server that stays
// silent for the account's timeout is given up. Used by one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/messaging/MailAccountSettings.h"
#include "device/system/messaging/MailServerUrl.h"

namespace corv::device {

class CORV_SYSTEM_API MailConnection {
 public:
  // A session with the server at url (the account's incoming or outgoing URL).
  static Result<MailConnection> Open(const std::string& url, ServerDirection direction,
                                     const MailAccountServer& settings);
  MailConnection(MailConnection&&) noexcept;
  MailConnection& operator=(MailConnection&&) noexcept;
  ~MailConnection();

  const ServerUrl& Server() const { return server; }

  // Ends every session's transfer in progress in this process, and refuses new ones
  // until called with false: the device is stopping and waits for no server.
  static void AbortAll(bool abort);

  // The untagged response lines of a command ("UID FETCH 1:* (FLAGS)", "UIDL"), sent
  // after the URL's path is reached (an IMAP mailbox is selected first); with no
  // command, what the path itself gives (a message by ";UID=", a POP3 message number).
  Result<std::string> Request(std::string_view path, std::string_view command = {});
  // Sends a message by SMTP from the address to the recipients.
  Result<void> Send(const std::string& from, const std::vector<std::string>& recipients,
                    std::string_view message);

 private:
  struct Session;
  MailConnection(ServerUrl server, std::unique_ptr<Session> session);
  Result<void> Perform(const std::string& what);

  ServerUrl server;
  std::unique_ptr<Session> session;
};

}  // namespace corv::device
