/*
 * Carries out one send/receive for an e-mail account. Run finds the store and then takes one of
 * two ways: an account with a real server goes to ServerSendReceive, any other works on the mail
 * folder under the device's root. There the Outbox is sent first, then waiting files are stored in
 * the Inbox, then messages marked for download get their full text. Trouble with a single message
 * becomes a note and the run goes on, while trouble that prevents the run is returned as an error.
 */
#include "device/system/messaging/MailSendReceive.h"

#include <algorithm>

#include "device/system/Device.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailAccountSettings.h"
#include "device/system/messaging/ServerSendReceive.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

// A headers-only download reads no more of a message than this.
constexpr std::size_t kHeaderReadLimit = 64 * 1024;

std::string Shown(std::u16string_view text) { return "\"" + ToUtf8(text) + "\""; }

}  // namespace

// Splits a message's properties in two because StoreOnce may create it with the header and add the
// content in a second step. A mail without a readable date is given the present time as its
// delivery time.
ReceivedProperties PropertiesOfReceived(const MailContent& mail, std::uintmax_t size,
                                        bool headersOnly, std::int64_t nowUtcTicks) {
  ReceivedProperties received;
  received.header = {
      Property::Text(PR_MESSAGE_CLASS_W, u"IPM.Note"),
      Property::Text(PR_SUBJECT_W, mail.subject),
      Property::Text(PR_SENDER_NAME_W, mail.senderName),
      Property::Text(PR_SENDER_EMAIL_ADDRESS_W, mail.senderAddress),
      Property::Text(PR_DISPLAY_TO_W, mail.to),
      Property::Number(PR_MESSAGE_DELIVERY_TIME, mail.dateUtcTicks.value_or(nowUtcTicks)),
      Property::Number(PR_MESSAGE_FLAGS, 0),
  };
  // The size is that of the whole message even when only its headers were read. It is capped to
  // fit 31 bits: 3 GB is stored as 2147483647.
  received.content = {
      Property::Number(PR_MSG_STATUS, headersOnly ? MSGSTATUS_HEADERONLY : 0),
      Property::Number(PR_MESSAGE_SIZE,
                       static_cast<std::int64_t>(std::min<std::uintmax_t>(size, 0x7FFFFFFF))),
      Property::Text(PR_BODY_W, mail.body),
  };
  if (!mail.messageId.empty()) {
    received.content.push_back(Property::Text(PR_INTERNET_MESSAGE_ID_W, ToUtf16(mail.messageId)));
  }
  return received;
}

// The account's own limit goes before the device's. A negative one counts as 0, since the cast to
// an unsigned type would turn it into a huge limit; 500 gives 512000 bytes.
std::uintmax_t SizeLimitBytes(Device& device, std::optional<std::int64_t> accountLimitKb) {
  std::int64_t limitKb =
      std::max<std::int64_t>(accountLimitKb.value_or(device.Config().Read().mailSizeLimitKb), 0);
  return static_cast<std::uintmax_t>(limitKb) * 1024;
}

MailSendReceive::MailSendReceive(Device& device) : device(device) {}

Result<std::vector<std::string>> MailSendReceive::Run(std::u16string_view account) {
  // The notes belong to one run; without this, a second Run on the same object would return the
  // first one's again.
  notes.clear();
  auto opened = device.Messaging().Stores();
  if (!opened) return Error{opened.ErrorMessage()};
  stores = *opened;
  auto store = stores->FindStore(account);
  if (!store) return Error{store.ErrorMessage()};
  // There are two levels here: the Result failed if the lookup did, and the optional inside it is
  // empty if there is no such account.
  if (!*store) return Error{"the device has no account " + Shown(account)};
  if (!IsMailStore((*store)->kind)) {
    return Error{Shown((*store)->name) + " is not an e-mail account"};
  }
  auto settings = MailAccountSettings::Open(device.Root().MessagingFile());
  if (!settings) return Error{settings.ErrorMessage()};
  // Looked up by the name the store has, not by the text the caller gave.
  auto real = settings->Read((*store)->name);
  if (!real) return Error{real.ErrorMessage()};
  if (*real) {
    ServerSendReceive run(device, *stores, **store, **real);
    return run.Run();
  }
  MailServer server(device.Root(), (*store)->name);
  if (auto made = server.Create(); !made) return Error{made.ErrorMessage()};
  // Each step notes its own failures and returns, so a missing Outbox does not keep mail from
  // being received.
  Send(**store, server);
  Receive(**store, server);
  DownloadMarked(**store, server);
  return notes;
}

// Hands each message to be sent in the Outbox to deliver and, once that succeeds, moves it to Sent
// Items. How a message leaves the device is up to deliver alone, which also gets the time to use
// as its date.
void SendOutbox(Device& device, SqliteMessageStores& stores, const StoreInfo& store,
                const std::function<Result<void>(MailContent&, std::int64_t)>& deliver,
                std::vector<std::string>& notes) {
  auto outbox = stores.Folder(store.object.id, FolderRole::Outbox);
  auto sent = stores.Folder(store.object.id, FolderRole::SentItems);
  if (!outbox || !*outbox || !sent || !*sent) {
    notes.push_back("the store has no Outbox or Sent Items");
    return;
  }
  auto messages = stores.Messages((*outbox)->id);
  if (!messages) {
    notes.push_back(messages.ErrorMessage());
    return;
  }
  for (const StoredObject& message : *messages) {
    auto properties = stores.ReadProperties(message.id);
    if (!properties) {
      notes.push_back(properties.ErrorMessage());
      continue;
    }
    std::int64_t flags = NumberOr(*properties, PR_MESSAGE_FLAGS, 0);
    // One of the two flags is enough. A message with neither is no outgoing mail and stays where
    // it is without a note.
    if ((flags & (MSGFLAG_UNSENT | MSGFLAG_FROMME)) == 0) continue;
    MailContent mail;
    mail.subject = TextOr(*properties, PR_SUBJECT_W);
    mail.to = TextOr(*properties, PR_DISPLAY_TO_W);
    mail.body = TextOr(*properties, PR_BODY_W);
    mail.senderAddress = TextOr(*properties, PR_SENDER_EMAIL_ADDRESS_W);
    // A message without a sender address goes out under the account's name.
    if (mail.senderAddress.empty()) mail.senderAddress = store.name;
    mail.senderName = TextOr(*properties, PR_SENDER_NAME_W);
    // Taken once, so that the time deliver is given and the delivery time in Sent Items agree.
    std::int64_t now = device.Clock().NowUtcTicks();
    if (auto delivered = deliver(mail, now); !delivered) {
      // Nothing in the store has changed yet, so the next run tries this message again.
      notes.push_back(Shown(mail.subject) + " stays in the Outbox: " + delivered.ErrorMessage());
      continue;
    }
    // Clears the marks of a message on its way out and sets those of a read one from this user;
    // other flags stay. UNSENT and SUBMIT together, 0x0C, become READ and FROMME, 0x21.
    std::int64_t sentFlags =
        (flags & ~std::int64_t{MSGFLAG_UNSENT | MSGFLAG_SUBMIT}) | MSGFLAG_READ | MSGFLAG_FROMME;
    auto moved = stores.MoveMessage(message.id, (*sent)->id,
                                    {Property::Number(PR_MESSAGE_FLAGS, sentFlags),
                                     Property::Number(PR_MESSAGE_DELIVERY_TIME, now)});
    if (!moved) {
      notes.push_back(moved.ErrorMessage());
      continue;
    }
    device.GetJournal().Write("MailSent",
                              {{"account", ToUtf8(store.name)}, {"subject", ToUtf8(mail.subject)}});
  }
}

void MailSendReceive::Send(const StoreInfo& store, const MailServer& server) {
  SendOutbox(
      device, *stores, store,
      [&](MailContent& mail, std::int64_t now) -> Result<void> {
        auto written = server.AcceptSent(ComposeEml(mail, now));
        if (!written) return Error{written.ErrorMessage()};
        return {};
      },
      notes);
}

// Takes each waiting file through size, reading, parsing and storing, and moves it out of new/
// only at the end. A file that fails on the way is noted and the next one is taken.
void MailSendReceive::Receive(const StoreInfo& store, const MailServer& server) {
  auto inbox = stores->Folder(store.object.id, FolderRole::Inbox);
  if (!inbox || !*inbox) return Note("the store has no Inbox");
  auto waiting = server.Waiting();
  if (!waiting) return Note(waiting.ErrorMessage());
  // This way is for accounts without a server row, which have no limit of their own, so the
  // device's applies.
  std::uintmax_t limit = SizeLimitBytes(device, std::nullopt);
  for (const std::string& name : *waiting) {
    auto sized = server.WaitingSize(name);
    if (!sized) {
      Note(sized.ErrorMessage());
      continue;
    }
    std::uintmax_t size = *sized;
    // A message of exactly the limit still comes whole. With a limit of 0, any file that is not
    // empty comes as headers only.
    bool headersOnly = size > limit;
    auto file =
        server.ReadWaiting(name, headersOnly ? std::optional(kHeaderReadLimit) : std::nullopt);
    if (!file && headersOnly) {
      Note(file.ErrorMessage());
      continue;
    }
    // A failed read of a whole file is carried on as a failed parse, so that both share the note
    // below.
    auto mail =
        file ? ParseEml(*file, headersOnly) : Result<MailContent>(Error{file.ErrorMessage()});
    if (!mail) {
      Note("refused " + (server.Folder() / "new" / name).string() + ": " + mail.ErrorMessage());
      // Only a file that was read and could not be parsed is rejected. One that could not be read
      // stays in new/ for another try.
      if (file) (void)server.Reject(name);
      continue;
    }
    auto [header, content] =
        PropertiesOfReceived(*mail, size, headersOnly, device.Clock().NowUtcTicks());
    // The file's name is stored with the message, in the step that creates it: a
    // message whose file is still in new/ because the device went down before the
    // file moved is found by it, and the file is not stored again.
    Property serverFile = Property::Text(kServerFileProperty, ToUtf16(name));
    header.push_back(serverFile);
    Result<bool> stored = StoreOnce(store, (*inbox)->id, serverFile, header, content);
    if (!stored) {
      Note(stored.ErrorMessage());
      // Keep is not reached, so the file stays in new/ and the next run tries to store it again.
      continue;
    }
    // The message is in the store before it leaves new/: a failure in between leaves
    // the file to the next send/receive, which finds the message stored.
    if (auto kept = server.Keep(name); !kept) Note(kept.ErrorMessage());
    // False means an earlier run had stored the message. Its file has now left new/ all the same,
    // but no second receipt goes into the journal.
    if (!*stored) continue;
    device.GetJournal().Write("MailReceived", {{"account", ToUtf8(store.name)},
                                               {"subject", ToUtf8(mail->subject)},
                                               {"headersOnly", headersOnly}});
  }
}

// Stores a message unless the Inbox has one with the same file name. True means that this call
// stored or completed it, false that it was complete already.
Result<bool> MailSendReceive::StoreOnce(const StoreInfo& store, std::int64_t inboxId,
                                        const Property& serverFile,
                                        const std::vector<Property>& header,
                                        const std::vector<Property>& content) {
  auto found = stores->FindMessage(inboxId, serverFile);
  if (!found) return Error{found.ErrorMessage()};
  if (store.kind == StoreKind::ActiveSync) {
    // Created, then modified; one created but never modified gets its modification.
    std::int64_t messageId = 0;
    if (*found) {
      auto properties = stores->ReadProperties((*found)->id);
      if (!properties) return Error{properties.ErrorMessage()};
      // The size is in content and not in header, so its presence shows that the second step was
      // done. Without it, the message was created but never modified, and its content is added
      // now.
      if (properties->count(PROP_ID(PR_MESSAGE_SIZE)) != 0) return false;
      messageId = (*found)->id;
    } else {
      auto created = stores->CreateMessage(inboxId, header);
      if (!created) return Error{created.ErrorMessage()};
      messageId = created->id;
    }
    auto modified = stores->ModifyMessage(messageId, content);
    if (!modified) return Error{modified.ErrorMessage()};
    return true;
  }
  // Other kinds of store get the message in a single step, so one that is found is complete.
  if (*found) return false;
  std::vector<Property> all = header;
  all.insert(all.end(), content.begin(), content.end());
  auto created = stores->CreateMessage(inboxId, all);
  if (!created) return Error{created.ErrorMessage()};
  return true;
}

// Handles the messages marked for download in the Inbox. The full text comes from the file that
// Receive moved out of new/ earlier, found by the name stored with the message.
void MailSendReceive::DownloadMarked(const StoreInfo& store, const MailServer& server) {
  auto inbox = stores->Folder(store.object.id, FolderRole::Inbox);
  // No note here: Receive has just run and noted the missing Inbox.
  if (!inbox || !*inbox) return;
  auto messages = stores->MessagesWithStatus((*inbox)->id, MSGSTATUS_REMOTE_DOWNLOAD);
  if (!messages) return Note(messages.ErrorMessage());
  for (const StoredObject& message : *messages) {
    auto properties = stores->ReadProperties(message.id);
    if (!properties) continue;
    std::int64_t status = NumberOr(*properties, PR_MSG_STATUS, 0);
    if ((status & MSGSTATUS_REMOTE_DOWNLOAD) == 0) continue;
    // The mark is cleared even when the download fails, so a failed one is noted once and not
    // tried again until the message is marked anew.
    std::int64_t unmarked = status & ~std::int64_t{MSGSTATUS_REMOTE_DOWNLOAD};
    std::u16string subject = TextOr(*properties, PR_SUBJECT_W);
    std::u16string file = TextOr(*properties, kServerFileProperty);
    std::vector<Property> change = {Property::Number(PR_MSG_STATUS, unmarked)};
    bool downloaded = false;
    // A marked message that already has its full text only loses the mark.
    if ((status & MSGSTATUS_HEADERONLY) != 0) {
      auto kept = server.ReadKept(ToUtf8(file));
      auto mail = kept ? ParseEml(*kept, false) : Result<MailContent>(Error{kept.ErrorMessage()});
      if (mail) {
        // The new body and the end of the headers-only state go into one change, so a message is
        // not shown as complete while it lacks its text.
        change = {Property::Number(PR_MSG_STATUS, unmarked & ~std::int64_t{MSGSTATUS_HEADERONLY}),
                  Property::Text(PR_BODY_W, mail->body)};
        downloaded = true;
      } else {
        Note("cannot download " + Shown(subject) + " in full: " + mail.ErrorMessage());
      }
    }
    if (auto modified = stores->ModifyMessage(message.id, change); !modified) {
      Note(modified.ErrorMessage());
      continue;
    }
    // Journaled only once the store has taken the change.
    if (downloaded) {
      device.GetJournal().Write("MailDownloaded",
                                {{"account", ToUtf8(store.name)}, {"subject", ToUtf8(subject)}});
    }
  }
}

}  // namespace corv::device
