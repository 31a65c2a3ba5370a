/*
 * Takes an SMS through two steps: storing it as a message in the SMS store's Inbox, and showing
 * that message to the registered rule clients. Deliver does both in one call, while Keep does only
 * the first and leaves a mark by which DeliverKept finds the message later and runs the second.
 * Both paths meet in Show, which logs on, opens the store, runs the clients and journals the
 * result. An outcome starts as delivered, and only a lookup that no longer finds the message
 * changes that. Trouble with a rule client becomes a note in the outcome, while a failure to store
 * or read messages is returned as an error.
 */
#include "device/system/messaging/SmsDelivery.h"

#include "device/system/Device.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "messaging/MessagingLogon.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

constexpr const char16_t* kSmsStore = u"SMS";

}  // namespace

SmsDelivery::SmsDelivery(Device& device) : device(device), rules(device) {}

// The message stores pointer with copies of the store's and Inbox's rows, gathered once so that
// storing and showing one SMS work on the same Inbox.
struct SmsDelivery::SmsStore {
  SqliteMessageStores* stores = nullptr;
  StoreInfo store;
  StoredObject inbox;
};

// Looks everything up afresh on each call, so nothing is remembered between two SMS. The Inbox is
// found by its role, not by its display name.
Result<SmsDelivery::SmsStore> SmsDelivery::OpenSmsStore() {
  auto stores = device.Messaging().Stores();
  if (!stores) return Error{stores.ErrorMessage()};
  auto store = (*stores)->FindStore(kSmsStore);
  if (!store) return Error{store.ErrorMessage()};
  if (!*store) return Error{"the device has no SMS store"};
  auto inbox = (*stores)->Folder((*store)->object.id, FolderRole::Inbox);
  if (!inbox || !*inbox) return Error{"the SMS store has no Inbox"};
  return SmsStore{*stores, **store, **inbox};
}

// Both checks come before the journal entry, so a refused SMS leaves no trace in the journal or
// the store. A text of exactly 65536 code units passes; one of 65537 is refused.
Result<EntryId> SmsDelivery::Store(const SmsStore& sms, std::u16string_view from,
                                   std::u16string_view text, bool kept) {
  if (from.empty()) return Error{"an SMS needs a sender"};
  if (text.size() > kLongestText) {
    return Error{"an SMS text may have up to " + std::to_string(kLongestText) +
                 " characters; this one has " + std::to_string(text.size())};
  }
  device.GetJournal().Write("SmsArrived", {{"from", ToUtf8(from)}, {"text", ToUtf8(text)}});
  // The sender serves as both address and name. Flags of 0 lack MSGFLAG_READ, so FolderCounts
  // counts the SMS as unread.
  std::vector<Property> properties = {
      Property::Text(PR_MESSAGE_CLASS_W, u"IPM.SMStext"),
      Property::Text(PR_SUBJECT_W, std::u16string(text)),
      Property::Text(PR_SENDER_EMAIL_ADDRESS_W, std::u16string(from)),
      Property::Text(PR_SENDER_NAME_W, std::u16string(from)),
      Property::Number(PR_MESSAGE_DELIVERY_TIME, device.Clock().NowUtcTicks()),
      Property::Number(PR_MESSAGE_FLAGS, 0),
      Property::Number(PR_MSG_STATUS, 0)};
  // The mark is written in the same transaction as the message, so a kept SMS cannot be stored
  // without it.
  if (kept) properties.push_back(Property::Number(kKeptSmsProperty, 1));
  auto created = sms.stores->CreateMessage(sms.inbox.id, properties);
  if (!created) return Error{created.ErrorMessage()};
  return created->entryId;
}

Result<SmsOutcome> SmsDelivery::Deliver(std::u16string_view from, std::u16string_view text) {
  auto sms = OpenSmsStore();
  if (!sms) return Error{sms.ErrorMessage()};
  auto stored = Store(*sms, from, text, false);
  if (!stored) return Error{stored.ErrorMessage()};
  return Show(*sms, *stored, from, text);
}

Result<EntryId> SmsDelivery::Keep(std::u16string_view from, std::u16string_view text) {
  auto sms = OpenSmsStore();
  if (!sms) return Error{sms.ErrorMessage()};
  return Store(*sms, from, text, true);
}

// Messages gives a list ordered by id, read in full before the loop, so clients may delete
// messages meanwhile without disturbing it. A message gone by its turn has no properties left, so
// it reads as unmarked and is skipped.
Result<std::vector<SmsOutcome>> SmsDelivery::DeliverKept() {
  auto sms = OpenSmsStore();
  if (!sms) return Error{sms.ErrorMessage()};
  auto messages = sms->stores->Messages(sms->inbox.id);
  if (!messages) return Error{messages.ErrorMessage()};
  std::vector<SmsOutcome> outcomes;
  for (const StoredObject& message : *messages) {
    auto properties = sms->stores->ReadProperties(message.id);
    if (!properties) return Error{properties.ErrorMessage()};
    if (NumberOr(*properties, kKeptSmsProperty, 0) == 0) continue;
    SmsOutcome outcome = Show(*sms, message.entryId, TextOr(*properties, PR_SENDER_EMAIL_ADDRESS_W),
                              TextOr(*properties, PR_SUBJECT_W));
    // Cleared once the rule clients have seen it: a device that goes down before
    // shows it again at its next boot rather than never.
    if (outcome.delivered) {
      // Removal goes by property id, hence PROP_ID and not the full tag. It is done only for an
      // SMS that is still there, since ModifyMessage fails for a message that has been deleted.
      auto cleared = sms->stores->ModifyMessage(message.id, {}, {PROP_ID(kKeptSmsProperty)});
      if (!cleared) outcome.notes.push_back(cleared.ErrorMessage());
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

SmsOutcome SmsDelivery::Show(const SmsStore& sms, const EntryId& message, std::u16string_view from,
                             std::u16string_view text) {
  SmsOutcome outcome;
  // Set before RunRules, which takes the message's entry ID from the outcome.
  outcome.entryId = message;
  MessagingLogon logon(device.Messaging());
  // Declared after the logon, so the store pointer is destroyed before the logon is.
  ComPtr<IMsgStore> opened;
  if (SUCCEEDED(logon.Logon()) &&
      SUCCEEDED(logon.Session()->OpenMsgStore(
          0, static_cast<ULONG>(sms.store.object.entryId.size()),
          reinterpret_cast<LPENTRYID>(const_cast<std::uint8_t*>(sms.store.object.entryId.data())),
          nullptr, 0, opened.Receive()))) {
    RunRules(*sms.stores, opened.Get(), sms.inbox.entryId, outcome);
  } else {
    // No client ran, so delivered keeps its default of true and the SMS is journalled as
    // SmsDelivered.
    outcome.notes.push_back("cannot open the SMS store for the rule clients");
  }
  Journal::Fields fields = {{"from", ToUtf8(from)}, {"text", ToUtf8(text)}};
  if (outcome.delivered) {
    device.GetJournal().Write("SmsDelivered", fields);
  } else {
    fields["by"] = ToUtf8(outcome.deletedBy);
    device.GetJournal().Write("SmsDeleted", fields);
  }
  return outcome;
}

void SmsDelivery::RunRules(SqliteMessageStores& stores, IMsgStore* store, const EntryId& folder,
                           SmsOutcome& outcome) {
  // ProcessMessage takes non-const entry IDs, so the clients get copies. The lookup after each
  // call uses the outcome's own ID, which they are not handed.
  EntryId message = outcome.entryId;
  EntryId destination = folder;
  for (const RuleClientId& id : rules.Registered()) {
    auto client = rules.Create(id);
    if (!client) {
      outcome.notes.push_back(client.ErrorMessage());
      continue;
    }
    MRCACCESS access = MRC_ACCESS_NONE;
    if (FAILED((*client)->Initialize(store, &access))) {
      outcome.notes.push_back("the rule client " + ToUtf8(id.text) + " failed to initialise");
      continue;
    }
    ULONG eventType = fnevNewMail;
    MRCHANDLED handled = MRC_NOT_HANDLED;
    HRESULT result = (*client)->ProcessMessage(
        store, static_cast<ULONG>(message.size()), reinterpret_cast<LPENTRYID>(message.data()),
        static_cast<ULONG>(destination.size()), reinterpret_cast<LPENTRYID>(destination.data()),
        &eventType, &handled);
    // A failure is only noted here: the client may have deleted the SMS before it failed, so the
    // lookup below still has to run.
    if (FAILED(result)) {
      outcome.notes.push_back("the rule client " + ToUtf8(id.text) + " failed on the SMS");
    }
    // Whatever the client answers, the store says whether the SMS is still there.
    auto still = stores.FindObject(outcome.entryId);
    // Only a lookup that worked and found nothing counts as a deletion; one that failed leaves the
    // SMS delivered. An SMS moved to another folder by MoveMessage keeps its entry ID and so
    // counts as still there.
    if (still && !*still) {
      outcome.delivered = false;
      outcome.deletedBy = id.text;
      return;
    }
    // A client that failed cannot end the round, whatever it left in handled.
    if (SUCCEEDED(result) && handled == MRC_HANDLED_DONTCONTINUE) return;
  }
}

}  // namespace corv::device
