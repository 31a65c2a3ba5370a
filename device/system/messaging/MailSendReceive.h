// MailSendReceive: one send/receive of an account against its embedded mail server:
// the unsent messages of the Outbox go to sent/ and move to Sent Items; the messages
// waiting in new/ come into the Inbox as unread (over the device's size limit as
// headers only); Inbox messages marked for download get their body and lose the
// mark. The "ActiveSync" store receives as the phone's ActiveSync does: each message
// is created, then modified once. Each step is journaled; what could not be done is
// given back as notes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailServer.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "platform/MapiTypes.h"

namespace corv::device {

class Device;

// Where a downloaded message lies on its server (its file in cur/); kept with the
// message in the provider's own property range.
inline constexpr ULONG kServerFileProperty = PROP_TAG(PT_UNICODE, 0x6701);

// What an Inbox keeps of a received message, unread: its header, and its content
// (the ActiveSync store writes the second in a change of its own).
struct ReceivedProperties {
  std::vector<Property> header;
  std::vector<Property> content;
};
ReceivedProperties PropertiesOfReceived(const MailContent& mail, std::uintmax_t size,
                                        bool headersOnly, std::int64_t nowUtcTicks);

// The account's download size limit in bytes.
std::uintmax_t SizeLimitBytes(Device& device, std::optional<std::int64_t> accountLimitKb);

// Sends the unsent messages of the store's Outbox through deliver (which may complete
// the message before it goes), moving each one delivered to Sent Items and
// journaling MailSent; one that deliver refuses stays in the Outbox, with a note.
void SendOutbox(Device& device, SqliteMessageStores& stores, const StoreInfo& store,
                const std::function<Result<void>(MailContent&, std::int64_t)>& deliver,
                std::vector<std::string>& notes);

class CORV_SYSTEM_API MailSendReceive {
 public:
  explicit MailSendReceive(Device& device);

  // Runs the account's send/receive; fails for an account the device does not have.
  // Gives the notes on messages that could not be handled.
  Result<std::vector<std::string>> Run(std::u16string_view account);

 private:
  void Send(const StoreInfo& store, const MailServer& server);
  void Receive(const StoreInfo& store, const MailServer& server);
  // Stores a waiting file's message in the Inbox unless it is there already; gives
  // whether it stored it now.
  Result<bool> StoreOnce(const StoreInfo& store, std::int64_t inboxId, const Property& serverFile,
                         const std::vector<Property>& header, const std::vector<Property>& content);
  void DownloadMarked(const StoreInfo& store, const MailServer& server);
  void Note(const std::string& text) { notes.push_back(text); }

  Device& device;
  SqliteMessageStores* stores = nullptr;
  std::vector<std::string> notes;
};

}  // namespace corv::device
