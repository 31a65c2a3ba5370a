#include "device/system/messaging/SmsDelivery.h"

#include "device/system/Device.h"
#include "device/system/DeviceMessaging.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "messaging/MessagingLogon.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

constexpr const char16_t* kSmsStore = u"SMS";

}  // namespace

SmsDelivery::SmsDelivery(Device& device) : device(device), rules(device) {}

Result<SmsOutcome> SmsDelivery::Deliver(std::u16string_view from, std::u16string_view text) {
  if (from.empty()) return Error{"an SMS needs a sender"};
  if (text.size() > kLongestText) {
    return Error{"an SMS text may have up to " + std::to_string(kLongestText) +
                 " characters; this one has " + std::to_string(text.size())};
  }
  auto stores = device.Messaging().Stores();
  if (!stores) return Error{stores.ErrorMessage()};
  auto store = (*stores)->FindStore(kSmsStore);
  if (!store) return Error{store.ErrorMessage()};
  if (!*store) return Error{"the device has no SMS store"};
  auto inbox = (*stores)->Folder((*store)->object.id, FolderRole::Inbox);
  if (!inbox || !*inbox) return Error{"the SMS store has no Inbox"};

  Journal::Fields sms = {{"from", ToUtf8(from)}, {"text", ToUtf8(text)}};
  device.GetJournal().Write("SmsArrived", sms);
  auto created = (*stores)->CreateMessage(
      (*inbox)->id, {Property::Text(PR_MESSAGE_CLASS_W, u"IPM.SMStext"),
                     Property::Text(PR_SUBJECT_W, std::u16string(text)),
                     Property::Text(PR_SENDER_EMAIL_ADDRESS_W, std::u16string(from)),
                     Property::Text(PR_SENDER_NAME_W, std::u16string(from)),
                     Property::Number(PR_MESSAGE_DELIVERY_TIME, device.Clock().NowUtcTicks()),
                     Property::Number(PR_MESSAGE_FLAGS, 0), Property::Number(PR_MSG_STATUS, 0)});
  if (!created) return Error{created.ErrorMessage()};

  SmsOutcome outcome;
  outcome.entryId = created->entryId;
  MessagingLogon logon(device.Messaging());
  ComPtr<IMsgStore> opened;
  if (SUCCEEDED(logon.Logon()) && SUCCEEDED(logon.Session()->OpenMsgStore(
                                      0, static_cast<ULONG>((*store)->object.entryId.size()),
                                      reinterpret_cast<LPENTRYID>((*store)->object.entryId.data()),
                                      nullptr, 0, opened.Receive()))) {
    RunRules(**stores, opened.Get(), (*inbox)->entryId, outcome);
  } else {
    outcome.notes.push_back("cannot open the SMS store for the rule clients");
  }
  if (outcome.delivered) {
    device.GetJournal().Write("SmsDelivered", sms);
  } else {
    sms["by"] = ToUtf8(outcome.deletedBy);
    device.GetJournal().Write("SmsDeleted", sms);
  }
  return outcome;
}

void SmsDelivery::RunRules(SqliteMessageStores& stores, IMsgStore* store, const EntryId& folder,
                           SmsOutcome& outcome) {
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
    if (FAILED(result)) {
      outcome.notes.push_back("the rule client " + ToUtf8(id.text) + " failed on the SMS");
    }
    // Whatever the client answers, the store says whether the SMS is still there.
    auto still = stores.FindObject(outcome.entryId);
    if (still && !*still) {
      outcome.delivered = false;
      outcome.deletedBy = id.text;
      return;
    }
    if (SUCCEEDED(result) && handled == MRC_HANDLED_DONTCONTINUE) return;
  }
}

}  // namespace corv::device
