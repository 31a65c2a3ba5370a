// SmsDelivery: what the SMS transport does with one incoming SMS. The SMS becomes a
// message in the "SMS" store's Inbox (subject = its text, sender = its sender,
// unread), then each registered rule client is made, initialised and shown it, in
// the registry's order, on the calling thread; a client that reports it handled and
// not to be passed on ends the round. Journals SmsArrived, then SmsDelivered when the
// SMS stays for the user or SmsDeleted with the class identifier of the client that
// deleted it. An SMS that arrives while the device is stopped is kept: stored in the
// Inbox at once, marked, and shown to the rule clients when the device boots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/messaging/EntryId.h"
#include "device/system/messaging/RuleClients.h"

namespace corv::device {

class Device;
class SqliteMessageStores;

struct SmsOutcome {
  // The SMS stays in the Inbox.
  bool delivered = true;
  // The class identifier of the rule client that deleted it.
  std::u16string deletedBy;
  EntryId entryId;
  // Rule clients that could not be loaded or called, and why.
  std::vector<std::string> notes;
};

// Marks an SMS in the Inbox that the rule clients have not seen yet.
inline constexpr ULONG kKeptSmsProperty = PROP_TAG(PT_LONG, 0x6702);

class CORV_SYSTEM_API SmsDelivery {
 public:
  // The longest SMS text taken, in UTF-16 code units.
  static constexpr std::size_t kLongestText = 64 * 1024;

  explicit SmsDelivery(Device& device);

  // Refuses an SMS without a sender or with a text over kLongestText, with nothing
  // stored; any other text is stored exactly, NULs and lone surrogates included.
  Result<SmsOutcome> Deliver(std::u16string_view from, std::u16string_view text);
  // Stores an SMS of a stopped device in the Inbox, refused as Deliver refuses, and
  // marks it for DeliverKept; no rule client is loaded.
  Result<EntryId> Keep(std::u16string_view from, std::u16string_view text);
  // Shows every kept SMS to the rule clients, in the order they arrived, and clears
  // their mark; the device's SMS transport calls it at boot.
  Result<std::vector<SmsOutcome>> DeliverKept();
  // Unloads rule client libraries that have allowed it for the grace period; the
  // transport calls it between SMS and while it waits for one.
  void UnloadUnused(RuleClients::Clock::time_point now, RuleClients::Clock::duration grace) {
    rules.UnloadUnused(now, grace);
  }

 private:
  struct SmsStore;
  Result<SmsStore> OpenSmsStore();
  Result<EntryId> Store(const SmsStore& sms, std::u16string_view from, std::u16string_view text,
                        bool kept);
  // Shows the stored SMS to the rule clients and journals what became of it.
  SmsOutcome Show(const SmsStore& sms, const EntryId& message, std::u16string_view from,
                  std::u16string_view text);
  void RunRules(SqliteMessageStores& stores, IMsgStore* store, const EntryId& folder,
                SmsOutcome& outcome);

  Device& device;
  RuleClients rules;
};

}  // namespace corv::device
