// `corvdevice mail ...`: the accounts' mail as a user and their mail servers see it.
// arrive, list, read, mark-download and send work on the device's files and message
// stores directly, running or not; sync asks the mail transport for a send/receive,
// which the running device runs (or runs when it boots).
#include <algorithm>
#include <iostream>
#include <memory>

#include "base/SystemNames.h"
#include "device/host/TerminalText.h"
#include "device/host/Verb.h"
#include "device/system/Device.h"
#include "device/system/messaging/DeviceMessaging.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailServer.h"
#include "device/system/messaging/SqliteMessageStores.h"
#include "text/Utf.h"
#include "text/WideText.h"

namespace corv::host {
namespace {

using device::FolderRole;
using device::Property;
using device::StoredObject;
using device::StoreInfo;

constexpr const char* kFolderHelp =
    "the folder's name: Inbox, Outbox, Sent Items, Drafts or Deleted Items (default Inbox)";

// What Open hands to the helpers below. Both pointers are borrowed, not owned, and both are set
// once Open has returned, so the helpers use them unchecked.
struct Mailboxes {
  device::Device* device = nullptr;
  device::SqliteMessageStores* stores = nullptr;
};

// The first step of each subcommand's callback; nothing is opened while the options are being
// declared.
Mailboxes Open(const VerbContext& context) {
  device::DeviceRoot root = context.RequireDevice();
  Mailboxes opened;
  opened.device = &device::BindThisDevice(root.Root(), "corvdevice");
  auto stores = opened.device->Messaging().Stores();
  if (!stores) throw VerbFailure{stores.ErrorMessage()};
  opened.stores = *stores;
  return opened;
}

// Makes the lists in the failure messages: Inbox and Outbox give "Inbox, Outbox", an empty list
// gives "none".
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// The store of the account; a failure naming the accounts there are otherwise.
StoreInfo RequireStore(const Mailboxes& mail, const std::string& name, bool mailOnly) {
  // The lookup has two layers: the outer result says whether the stores could be searched, the
  // inner one whether the name was found.
  auto found = mail.stores->FindStore(ToUtf16(name));
  if (!found) throw VerbFailure{found.ErrorMessage()};
  // With mailOnly, a store that exists but is not a mail store counts as not found. The list of
  // names below is filtered by the same test, so the message never offers an account that this
  // command would refuse.
  if (*found && (!mailOnly || device::IsMailStore((*found)->kind))) return **found;
  auto stores = mail.stores->Stores();
  if (!stores) throw VerbFailure{stores.ErrorMessage()};
  std::vector<std::string> names;
  for (const StoreInfo& store : *stores) {
    if (!mailOnly || device::IsMailStore(store.kind)) names.push_back(ToUtf8(store.name));
  }
  std::string what = mailOnly ? "e-mail account" : "account";
  throw VerbFailure{"no " + what + " \"" + name + "\"; the device has: " + Joined(names)};
}

// Finds a folder by its display name, in any letter case; the first match wins. Names passed over
// are collected on the way, so when the loop ends without a match the list for the message is
// already complete.
StoredObject RequireFolder(const Mailboxes& mail, const StoreInfo& store, const std::string& name) {
  auto folders = mail.stores->Folders(store.object.id);
  if (!folders) throw VerbFailure{folders.ErrorMessage()};
  std::vector<std::string> names;
  for (const StoredObject& folder : *folders) {
    auto properties = mail.stores->ReadProperties(folder.id);
    if (!properties) throw VerbFailure{properties.ErrorMessage()};
    std::u16string shown = device::TextOr(*properties, PR_DISPLAY_NAME_W);
    if (EqualsIgnoreCase(shown, ToUtf16(name))) return folder;
    names.push_back(ToUtf8(shown));
  }
  throw VerbFailure{"no folder \"" + name + "\" in " + ToUtf8(store.name) +
                    "; its folders: " + Joined(names)};
}

// Finds a folder by its role, whatever its display name is. A failed lookup and a missing folder
// end in the same message, because the caller can go on in neither case.
StoredObject FolderOf(const Mailboxes& mail, const StoreInfo& store, FolderRole role) {
  auto folder = mail.stores->Folder(store.object.id, role);
  if (!folder || !*folder) {
    throw VerbFailure{"the store " + ToUtf8(store.name) + " has no " +
                      ToUtf8(device::RoleInfo(role).name)};
  }
  return **folder;
}

// The message of that number in the store; a failure naming the numbers there are.
StoredObject RequireMessage(const Mailboxes& mail, const StoreInfo& store, const std::string& id) {
  std::vector<std::string> ids;
  auto folders = mail.stores->Folders(store.object.id);
  if (!folders) throw VerbFailure{folders.ErrorMessage()};
  for (const StoredObject& folder : *folders) {
    auto messages = mail.stores->Messages(folder.id);
    if (!messages) throw VerbFailure{messages.ErrorMessage()};
    for (const StoredObject& message : *messages) {
      // The id is compared as text, not parsed: "12" finds message 12, while "012" or "12x" find
      // nothing and end in the message that lists the ids.
      if (std::to_string(message.id) == id) return message;
      ids.push_back(std::to_string(message.id));
    }
  }
  // Shorter first, then by character, is numeric order for numbers without sign or leading zeros:
  // 9 comes before 10, where a plain text sort would put 10 first.
  std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  throw VerbFailure{"no message " + id + " in " + ToUtf8(store.name) +
                    "; its messages: " + Joined(ids)};
}

// Shows the low 32 bits as eight hex digits: 1 becomes 0x00000001 and -1 becomes 0xffffffff. That
// is ten characters and the closing zero, which the buffer of 16 holds.
std::string Hex32(std::int64_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(value & 0xFFFFFFFF));
  return text;
}

// The largest message `mail arrive` makes, in kilobytes: larger than any download
// size limit, small enough to be written at once.
constexpr int kLargestMessageKb = 10240;

// A body of at least sizeKb kilobytes of file: the given text, then filler lines.
std::string Padded(std::string body, std::size_t fileBytes, std::size_t headerBytes) {
  // The filler is 61 bytes long and is added whole, so the sum passes the wanted size by at most
  // 60 bytes unless the given text is already larger. For 1 KB with 300 bytes of headers and no
  // text, twelve lines are added: 300 + 12 * 61 = 1032, where eleven would give 971.
  const std::string filler = "This line makes the message as large as it was asked to be.\r\n";
  while (headerBytes + body.size() < fileBytes) body += filler;
  return body;
}

void AddArrive(CLI::App& parent, VerbContext& context) {
  struct Options {
    std::string account, from, subject, body;
    int sizeKb = 0;
  };
  // The options live in shared memory because CLI11 writes to them and calls the callback during
  // parsing, when this function has long returned. The context is captured by reference only, so
  // it has to outlive the parse.
  auto options = std::make_shared<Options>();
  CLI::App* arrive = parent.add_subcommand(
      "arrive",
      "a message waits on the account's mail server (a file in DIR/mailserver/ACCOUNT/new/)");
  arrive->add_option("ACCOUNT", options->account, "the account")->required();
  arrive->add_option("--from", options->from, "the sender's address")->required();
  arrive->add_option("--subject", options->subject, "the subject")->required();
  arrive->add_option("--body", options->body, "the text");
  arrive
      ->add_option("--size-kb", options->sizeKb,
                   "make the message at least this many kilobytes (0 to " +
                       std::to_string(kLargestMessageKb) + ")")
      ->check(CLI::Range(0, kLargestMessageKb));
  arrive->callback([&context, options] {
    Mailboxes mail = Open(context);
    StoreInfo store = RequireStore(mail, options->account, true);
    device::MailContent content;
    content.senderAddress = ToUtf16(options->from);
    // The recipient is the store's own name, not the account as typed, which may differ from it in
    // letter case.
    content.to = store.name;
    content.subject = ToUtf16(options->subject);
    content.body = ToUtf16(options->body);
    // Taken once and used for each ComposeEml below, so that the headers that are measured and the
    // ones that are written carry the same time.
    std::int64_t now = mail.device->Clock().NowUtcTicks();
    std::string eml = device::ComposeEml(content, now);
    // Size 0, the default, leaves the message as it was composed above.
    if (options->sizeKb > 0) {
      // The size asked for is that of the whole file, so the headers are measured first, by
      // composing the same message with an empty body. Padded then fills up only what they leave.
      device::MailContent header = content;
      header.body.clear();
      std::size_t headerBytes = device::ComposeEml(header, now).size();
      content.body = ToUtf16(
          Padded(options->body, static_cast<std::size_t>(options->sizeKb) * 1024, headerBytes));
      eml = device::ComposeEml(content, now);
    }
    auto placed = device::MailServer(mail.device->Root(), store.name).Arrive(eml);
    if (!placed) throw VerbFailure{placed.ErrorMessage()};
    std::cout << "waiting on the server of " << ToUtf8(store.name) << ": " << *placed << " ("
              << eml.size() << " bytes)\n";
  });
}

void AddList(CLI::App& parent, VerbContext& context) {
  auto account = std::make_shared<std::string>();
  // The default has to agree with the one that kFolderHelp promises.
  auto folderName = std::make_shared<std::string>("Inbox");
  CLI::App* list = parent.add_subcommand(
      "list",
      "the messages of a folder, one line each: id, flags, status, sender, subject, delivery "
      "time (device time), separated by tabs; control characters are shown escaped (\\t, "
      "\\u001b)");
  list->add_option("ACCOUNT", *account, "the account (or SMS, MMS, ActiveSync)")->required();
  list->add_option("--folder", *folderName, kFolderHelp);
  list->callback([&context, account, folderName] {
    Mailboxes mail = Open(context);
    // Any store may be listed here, not just e-mail accounts, since listing only reads.
    StoreInfo store = RequireStore(mail, *account, false);
    StoredObject folder = RequireFolder(mail, store, *folderName);
    auto messages = mail.stores->Messages(folder.id);
    if (!messages) throw VerbFailure{messages.ErrorMessage()};
    for (const StoredObject& message : *messages) {
      auto properties = mail.stores->ReadProperties(message.id);
      if (!properties) throw VerbFailure{properties.ErrorMessage()};
      // The address is preferred; a message without one shows the sender's name, and the column
      // stays empty if both are missing.
      std::u16string sender = device::TextOr(*properties, PR_SENDER_EMAIL_ADDRESS_W);
      if (sender.empty()) sender = device::TextOr(*properties, PR_SENDER_NAME_W);
      // A missing delivery time reads as 0 and is shown as "-", which keeps the number of columns
      // the same on each line. Other times are stored in UTC and turned into the device's local
      // time first.
      std::int64_t delivered = device::NumberOr(*properties, PR_MESSAGE_DELIVERY_TIME, 0);
      std::string when = delivered > 0 ? device::DeviceClock::FormatIso(
                                             device::DeviceClock::LocalFromUtc(delivered), false)
                                       : "-";
      // Puts a space in place of the T between date and time; the "-" holds no T and passes
      // unchanged.
      std::replace(when.begin(), when.end(), 'T', ' ');
      // Sender and subject come from outside and may hold tabs or line breaks. Printable escapes
      // them, so one message stays one line and its columns can be split at the tabs.
      std::cout << message.id << "\t" << Hex32(device::NumberOr(*properties, PR_MESSAGE_FLAGS, 0))
                << "\t" << Hex32(device::NumberOr(*properties, PR_MSG_STATUS, 0)) << "\t"
                << Printable(ToUtf8(sender)) << "\t"
                << Printable(ToUtf8(device::TextOr(*properties, PR_SUBJECT_W))) << "\t" << when
                << "\n";
    }
  });
}

void AddRead(CLI::App& parent, VerbContext& context) {
  auto account = std::make_shared<std::string>();
  auto id = std::make_shared<std::string>();
  CLI::App* read =
      parent.add_subcommand("read", "set the read flag of a message, as opening it does");
  read->add_option("ACCOUNT", *account, "the account (or SMS, MMS, ActiveSync)")->required();
  read->add_option("ID", *id, "the message's id, as `mail list` shows it")->required();
  read->callback([&context, account, id] {
    Mailboxes mail = Open(context);
    StoreInfo store = RequireStore(mail, *account, false);
    StoredObject message = RequireMessage(mail, store, *id);
    auto properties = mail.stores->ReadProperties(message.id);
    if (!properties) throw VerbFailure{properties.ErrorMessage()};
    std::int64_t flags = device::NumberOr(*properties, PR_MESSAGE_FLAGS, 0);
    // A message that is already read is not written again, yet the command still reports success,
    // so it can be repeated without effect.
    if ((flags & MSGFLAG_READ) == 0) {
      // The new value is the old one with one bit added, which keeps the other flags: 0x10 becomes
      // 0x11. Passing MSGFLAG_READ alone would drop them.
      auto changed = mail.stores->ModifyMessage(
          message.id, {Property::Number(PR_MESSAGE_FLAGS, flags | MSGFLAG_READ)});
      if (!changed) throw VerbFailure{changed.ErrorMessage()};
    }
    std::cout << "message " << message.id << " is read\n";
  });
}

void AddMarkDownload(CLI::App& parent, VerbContext& context) {
  auto account = std::make_shared<std::string>();
  auto id = std::make_shared<std::string>();
  CLI::App* mark = parent.add_subcommand(
      "mark-download",
      "mark a message that arrived as headers only for download in full (status 0x1000)");
  mark->add_option("ACCOUNT", *account, "the account")->required();
  mark->add_option("ID", *id, "the message's id, as `mail list` shows it")->required();
  mark->callback([&context, account, id] {
    Mailboxes mail = Open(context);
    // Unlike `read`, this takes e-mail accounts only.
    StoreInfo store = RequireStore(mail, *account, true);
    StoredObject message = RequireMessage(mail, store, *id);
    auto properties = mail.stores->ReadProperties(message.id);
    if (!properties) throw VerbFailure{properties.ErrorMessage()};
    std::int64_t status = device::NumberOr(*properties, PR_MSG_STATUS, 0);
    // Without the headers-only bit there is nothing left to fetch, so the command fails and
    // changes nothing.
    if ((status & MSGSTATUS_HEADERONLY) == 0) {
      throw VerbFailure{"message " + *id +
                        " is complete; only a message that arrived as headers "
                        "only can be marked for download"};
    }
    // Only adds the mark and starts no transfer. The headers-only bit stays set, so marking the
    // same message twice passes the check above and writes the same value again.
    auto changed = mail.stores->ModifyMessage(
        message.id, {Property::Number(PR_MSG_STATUS, status | MSGSTATUS_REMOTE_DOWNLOAD)});
    if (!changed) throw VerbFailure{changed.ErrorMessage()};
    std::cout << "message " << message.id << " is marked for download\n";
  });
}

void AddSend(CLI::App& parent, VerbContext& context) {
  struct Options {
    std::string account, to, subject, body;
  };
  auto options = std::make_shared<Options>();
  CLI::App* send = parent.add_subcommand(
      "send", "compose a message in Drafts and move it to the Outbox, as the user would");
  send->add_option("ACCOUNT", options->account, "the account")->required();
  send->add_option("--to", options->to, "the recipient's address")->required();
  send->add_option("--subject", options->subject, "the subject")->required();
  send->add_option("--body", options->body, "the text");
  send->callback([&context, options] {
    Mailboxes mail = Open(context);
    StoreInfo store = RequireStore(mail, options->account, true);
    // Both folders are looked up before anything is created: an account without an Outbox fails
    // here and leaves no stray draft.
    StoredObject drafts = FolderOf(mail, store, FolderRole::Drafts);
    StoredObject outbox = FolderOf(mail, store, FolderRole::Outbox);
    // The message starts as unsent and already read, as one's own text is not new mail:
    // MSGFLAG_UNSENT (0x8) and MSGFLAG_READ (0x1) give 0x9. The recipient's address goes into the
    // display-to property, the only place where it is kept here.
    auto composed = mail.stores->CreateMessage(
        drafts.id, {Property::Text(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                    Property::Text(PR_SUBJECT_W, ToUtf16(options->subject)),
                    Property::Text(PR_DISPLAY_TO_W, ToUtf16(options->to)),
                    Property::Text(PR_BODY_W, ToUtf16(options->body)),
                    Property::Number(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_READ),
                    Property::Number(PR_MSG_STATUS, 0)});
    if (!composed) throw VerbFailure{composed.ErrorMessage()};
    // If the move fails, the composed message is not deleted here. A successful move only puts it
    // in the Outbox; asking for a send/receive is a step of its own, `mail sync`.
    if (auto moved = mail.stores->MoveMessage(composed->id, outbox.id); !moved) {
      throw VerbFailure{moved.ErrorMessage()};
    }
    std::cout << "message " << composed->id << " is in the Outbox of " << ToUtf8(store.name)
              << "\n";
  });
}

void AddSync(CLI::App& parent, VerbContext& context) {
  auto account = std::make_shared<std::string>();
  CLI::App* sync = parent.add_subcommand(
      "sync",
      "ask for a send/receive of the account, as MailSyncMessages does; the running device runs "
      "it at once, a stopped one when it boots");
  sync->add_option("ACCOUNT", *account, "the account")->required();
  sync->callback([&context, account] {
    Mailboxes mail = Open(context);
    StoreInfo store = RequireStore(mail, *account, true);
    // Success means that the request was accepted, not that mail has been exchanged. The call
    // gives back only an HRESULT without a text, so the failure message is worded here.
    if (FAILED(mail.device->Messaging().MailSyncMessages(store.name.c_str(), names::kSyncFlags))) {
      throw VerbFailure{"cannot keep the send/receive request of " + ToUtf8(store.name)};
    }
    std::cout << "send/receive of " << ToUtf8(store.name) << " requested\n";
  });
}

}  // namespace

void AddMailVerb(CLI::App& app, VerbContext& context) {
  CLI::App* mail = app.add_subcommand(
      "mail",
      "the accounts' mail: arrive, list, read, mark-download and send work on the device's files "
      "directly; sync needs the running device to run at once");
  // Exactly one subcommand has to follow: `mail` alone is refused by the parser, before a device
  // is opened.
  mail->require_subcommand(1);
  AddArrive(*mail, context);
  AddList(*mail, context);
  AddRead(*mail, context);
  AddMarkDownload(*mail, context);
  AddSend(*mail, context);
  AddSync(*mail, context);
}

}  // namespace corv::host
