// ServerSendReceive: one send/receive of an account that has a real mail server:
// the Outbox goes out by SMTP, new messages come in by IMAP (INBOX, by UID) or POP3
// (by UIDL), and marked messages are fetched in full by their UID. Messages stay on
// the server; IMAP messages read on the device are marked \Seen there. What the
// send/receive remembers of the server is committed with each new message, so that
// an interrupted one resumes without losing or doubling any. A server that cannot
// be reached, refuses the login or fails in the middle gives one MailSyncFailed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/system/messaging/MailAccountSettings.h"
#include "device/system/messaging/MailConnection.h"
#include "device/system/messaging/SqliteMessageStores.h"

namespace corv::device {

class Device;

// Where a message fetched from a real server lies there: "UIDVALIDITY/UID" of the
// IMAP INBOX, or the POP3 UIDL.
inline constexpr ULONG kServerUidProperty = PROP_TAG(PT_UNICODE, 0x6702);

class ServerSendReceive {
 public:
  ServerSendReceive(Device& device, SqliteMessageStores& stores, const StoreInfo& store,
                    const MailAccountServer& server);

  // Runs it; gives the notes on what could not be done.
  std::vector<std::string> Run();

 private:
  void Send();
  void ReceiveImap(MailConnection& connection);
  void ReceivePop3(MailConnection& connection);
  // Creates the received message with the state that records it, and journals it.
  Result<void> Store(const StoredObject& inbox, const std::string& raw, std::uintmax_t size,
                     bool headersOnly, const std::u16string& serverUid, const ServerState& state);
  // Fetches a whole message, given its properties; none when the server no longer
  // has it.
  using WholeFetch = std::function<Result<std::optional<std::string>>(const PropertyMap&)>;
  // The Inbox's messages marked for download come in full through fetch; false when
  // the server failed (the marks stay for the next send/receive).
  bool DownloadMarked(const StoredObject& inbox, const WholeFetch& fetch);
  // The Message-IDs of the Inbox's messages, with their numbers.
  std::map<std::u16string, std::int64_t> KnownMessageIds(const StoredObject& inbox);
  // Whether the Inbox has the fetched message already (by its Message-ID); if so, it
  // learns its place on the server and the state records it as fetched.
  Result<bool> FetchedBefore(const std::map<std::u16string, std::int64_t>& known,
                             const std::string& raw, const std::u16string& serverUid,
                             const ServerState& state);
  void Fail(const std::string& reason);
  std::string Key(const std::string& name) const;
  std::string SeenKey(const std::string& serverUid) const;
  std::string UidlKey(const std::string& uidl) const;

  Device& device;
  SqliteMessageStores& stores;
  StoreInfo store;
  MailAccountServer server;
  std::uintmax_t sizeLimit = 0;
  std::vector<std::string> notes;
  std::vector<std::string> failures;
};

}  // namespace corv::device
