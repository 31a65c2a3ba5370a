// MailSendReceive: one send/receive of an account against its embedded mail server:
// the unsent messages of the Outbox go to sent/ and move to Sent Items; the messages
// waiting in new/ come into the Inbox as unread (over the device's size limit as
// headers only); Inbox messages marked for download get their body and lose the
// mark. The "ActiveSync" store receives as the phone's ActiveSync does: each message
// is created, then modified once. Each step is journaled; what could not be done is
// given back as notes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/messaging/MailServer.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "platform/MapiTypes.h"

namespace corv::device {

class Device;

// Where a downloaded message lies on its server (its file in cur/); kept with the
// message in the provider's own property range.
inline constexpr ULONG kServerFileProperty = PROP_TAG(PT_UNICODE, 0x6701);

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
