/*
 * Sends an account's outbox and fetches its new mail over IMAP or POP3 into the Inbox. Run drives
 * it: Send first, then ReceiveImap or ReceivePop3, each of which lists what is new, stores it
 * message by message and then completes marked messages through DownloadMarked. What was fetched
 * is remembered as server state in the message store, written with each message so that a broken
 * run resumes where it stopped. Failures of the server go through Fail to the journal and the
 * notes; local ones go to the notes alone.
 */
#include "device/system/messaging/ServerSendReceive.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "device/system/Device.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailSendReceive.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

// The views point into text, which has to outlive them. Line ends may be LF or CRLF, and empty
// lines are dropped: "a\r\n\r\nb" gives "a" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads the leading digits and ignores what follows, so "17)" gives 17. Text that starts with no
// digit, a sign included, and a number too large for 64 bits give none.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The number after the item's name in an IMAP response ("UIDVALIDITY 17" in
// "* STATUS INBOX (UIDNEXT 3 UIDVALIDITY 17)").
std::optional<std::uint64_t> NumberAfter(std::string_view line, std::string_view item) {
  // The item has to stand as a whole word: looking for "UID" in "(UIDNEXT 3 UID 5)" passes over
  // UIDNEXT, where no space follows, and gives 5.
  for (std::size_t at = line.find(item); at != std::string_view::npos;
       at = line.find(item, at + 1)) {
    bool starts = at > 0 && (line[at - 1] == ' ' || line[at - 1] == '(');
    std::size_t after = at + item.size();
    if (starts && after < line.size() && line[after] == ' ') return Number(line.substr(after + 1));
  }
  return std::nullopt;
}

// UIDs asked for by one listing command.
constexpr std::uint64_t kUidsListedAtOnce = 100;

// One message of an IMAP "UID FETCH n:m (UID RFC822.SIZE FLAGS)" listing.
struct ImapListed {
  std::uint64_t uid = 0;
  std::uintmax_t size = 0;
  bool seen = false;
};

// The line "* 12 FETCH (UID 345 RFC822.SIZE 2048 FLAGS (\Seen))" gives uid 345, size 2048, seen.
// The 12 is a sequence number and is not used; lines without a UID or a size are skipped.
std::vector<ImapListed> ReadImapListing(std::string_view response) {
  std::vector<ImapListed> listed;
  for (std::string_view line : Lines(response)) {
    if (!line.starts_with("* ") || line.find(" FETCH ") == std::string_view::npos) continue;
    auto uid = NumberAfter(line, "UID");
    auto size = NumberAfter(line, "RFC822.SIZE");
    if (!uid || !size) continue;
    listed.push_back({*uid, *size, line.find("\\Seen") != std::string_view::npos});
  }
  // Ascending order matters to ReceiveImap, which records the last UID fetched after each message:
  // with a higher one recorded first, a run that broke off there would skip the lower ones next
  // time.
  std::sort(listed.begin(), listed.end(),
            [](const ImapListed& a, const ImapListed& b) { return a.uid < b.uid; });
  return listed;
}

// The lines "NUMBER WORD" of a POP3 listing (LIST, UIDL), by message number.
std::map<std::uint64_t, std::string> ReadPop3Listing(std::string_view response) {
  std::map<std::uint64_t, std::string> listed;
  for (std::string_view line : Lines(response)) {
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    // This also drops the status line, as "+OK" is no number.
    if (auto number = Number(line.substr(0, space))) {
      listed.emplace(*number, std::string(line.substr(space + 1)));
    }
  }
  return listed;
}

// The addresses of a To: field ("Ann <ann@example.com>, bob@example.com").
std::vector<std::string> Recipients(const std::u16string& to) {
  std::vector<std::string> addresses;
  std::string text = ToUtf8(to);
  std::size_t start = 0;
  // Equality is allowed for a text that is empty or ends in a separator; the last piece is then
  // empty and is dropped below.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",;", start);
    std::string part =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t open = part.find('<');
    // Searched from the "<" on, so a ">" before it is not taken for its partner.
    std::size_t close = part.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
      part = part.substr(open + 1, close - open - 1);
    }
    std::size_t first = part.find_first_not_of(" \t");
    std::size_t last = part.find_last_not_of(" \t");
    if (first != std::string::npos) addresses.push_back(part.substr(first, last - first + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return addresses;
}

// With validity 17 and UID 5 the header alone is "/INBOX;UIDVALIDITY=17/;UID=5;SECTION=HEADER";
// without the last part the path names the whole message.
std::string ImapMessagePath(const std::string& validity, const std::string& uid, bool header) {
  return "/INBOX;UIDVALIDITY=" + validity + "/;UID=" + uid + (header ? ";SECTION=HEADER" : "");
}

}  // namespace

// What is remembered of a server is named after its URL, so that an account given
// another server starts afresh there (and resumes if it comes back).
std::string ServerSendReceive::Key(const std::string& name) const {
  return server.incoming + " " + name;
}
// With an empty argument this gives the prefix shared by the server's seen marks, which
// ReceiveImap uses to find them; UidlKey serves ReceivePop3 the same way.
std::string ServerSendReceive::SeenKey(const std::string& serverUid) const {
  return Key("seen " + serverUid);
}
std::string ServerSendReceive::UidlKey(const std::string& uidl) const {
  return Key("uidl " + uidl);
}

ServerSendReceive::ServerSendReceive(Device& device, SqliteMessageStores& stores,
                                     const StoreInfo& store, const MailAccountServer& server)
    : device(device),
      stores(stores),
      store(store),
      server(server),
      sizeLimit(SizeLimitBytes(device, server.sizeLimitKb)) {}

// A failure to send does not keep mail from being received. The journal gets one entry for the
// whole run, with the distinct server failures joined by "; ", while the caller gets the full
// notes.
std::vector<std::string> ServerSendReceive::Run() {
  Send();
  auto connection = MailConnection::Open(server.incoming, ServerDirection::Incoming, server);
  if (!connection) {
    Fail(connection.ErrorMessage());
  } else if (connection->Server().protocol == MailProtocol::Imap) {
    ReceiveImap(*connection);
  } else {
    ReceivePop3(*connection);
  }
  if (!failures.empty()) {
    std::string reason;
    for (const std::string& failure : failures) reason += (reason.empty() ? "" : "; ") + failure;
    device.GetJournal().Write("MailSyncFailed",
                              {{"account", ToUtf8(store.name)}, {"reason", reason}});
  }
  return notes;
}

// A reason that repeats is listed once for the journal but noted each time.
void ServerSendReceive::Fail(const std::string& reason) {
  if (std::find(failures.begin(), failures.end(), reason) == failures.end()) {
    failures.push_back(reason);
  }
  notes.push_back(reason);
}

void ServerSendReceive::Send() {
  if (server.outgoing.empty()) return;
  // Opened for the first mail that has a recipient and reused for the rest, so an outbox with
  // nothing to send makes no connection.
  std::optional<MailConnection> connection;
  std::optional<std::string> unreachable;
  SendOutbox(
      device, stores, store,
      [&](MailContent& mail, std::int64_t now) -> Result<void> {
        // After one failed connection the remaining mails fail at once with the same reason,
        // without another attempt or another call of Fail.
        if (unreachable) return Error{*unreachable};
        if (server.address.empty()) {
          return Error{"the account has no address to send from; set it with --address"};
        }
        std::vector<std::string> to = Recipients(mail.to);
        if (to.empty()) return Error{"it has no recipient"};
        if (!connection) {
          auto opened = MailConnection::Open(server.outgoing, ServerDirection::Outgoing, server);
          if (!opened) {
            unreachable = opened.ErrorMessage();
            Fail(*unreachable);
            return Error{*unreachable};
          }
          connection.emplace(std::move(*opened));
        }
        // Set before ComposeEml reads the mail. The account's address replaces the one the mail
        // had; the name is filled in only when it is empty.
        mail.senderAddress = ToUtf16(server.address);
        if (mail.senderName.empty()) mail.senderName = store.name;
        auto sent = connection->Send(server.address, to, ComposeEml(mail, now));
        if (!sent) Fail(sent.ErrorMessage());
        return sent;
      },
      notes);
}

// Stores one fetched message along with the state that marks it as fetched. For a message cut to
// its headers, size is still the full size the server listed.
Result<void> ServerSendReceive::Store(const StoredObject& inbox, const std::string& raw,
                                      std::uintmax_t size, bool headersOnly,
                                      const std::u16string& serverUid, const ServerState& state) {
  auto mail = ParseEml(raw, headersOnly);
  if (!mail) {
    // Recorded as fetched all the same: a message that is no mail would otherwise be
    // fetched again at every send/receive.
    notes.push_back("refused " + ToUtf8(serverUid) + " of the server: " + mail.ErrorMessage());
    return stores.WriteServerState(store.object.id, state);
  }
  auto [header, content] =
      PropertiesOfReceived(*mail, size, headersOnly, device.Clock().NowUtcTicks());
  header.insert(header.end(), content.begin(), content.end());
  header.push_back(Property::Text(kServerUidProperty, serverUid));
  // The state goes in with the message in one call; without it the next send/receive would fetch
  // the message again.
  auto created = stores.CreateFetchedMessage(inbox.id, header, state);
  if (!created) return Error{created.ErrorMessage()};
  device.GetJournal().Write("MailReceived", {{"account", ToUtf8(store.name)},
                                             {"subject", ToUtf8(mail->subject)},
                                             {"headersOnly", headersOnly}});
  return {};
}

// Maps Message-ID to the stored message. Messages without an identifier are left out, and of
// several with the same one the first is kept.
std::map<std::u16string, std::int64_t> ServerSendReceive::KnownMessageIds(
    const StoredObject& inbox) {
  std::map<std::u16string, std::int64_t> known;
  auto messages = stores.Messages(inbox.id);
  if (!messages) return known;
  for (const StoredObject& message : *messages) {
    auto properties = stores.ReadProperties(message.id);
    if (!properties) continue;
    std::u16string id = TextOr(*properties, PR_INTERNET_MESSAGE_ID_W);
    if (!id.empty()) known.emplace(id, message.id);
  }
  return known;
}

// True when the Inbox already holds this mail under another server UID; the stored message then
// takes the new UID and nothing is added. An empty map, as in a run that continues from an earlier
// one, answers without parsing.
Result<bool> ServerSendReceive::FetchedBefore(const std::map<std::u16string, std::int64_t>& known,
                                              const std::string& raw,
                                              const std::u16string& serverUid,
                                              const ServerState& state) {
  if (known.empty()) return false;
  auto mail = ParseEml(raw, true);
  // KnownMessageIds keeps no empty identifier, so a mail without a Message-ID matches nothing.
  auto found = mail ? known.find(ToUtf16(mail->messageId)) : known.end();
  if (found == known.end()) return false;
  // Later steps find a message on the server by this property, so it has to carry the current UID.
  auto renamed =
      stores.ModifyMessage(found->second, {Property::Text(kServerUidProperty, serverUid)});
  if (!renamed) return Error{renamed.ErrorMessage()};
  if (auto kept = stores.WriteServerState(store.object.id, state); !kept)
    return Error{kept.ErrorMessage()};
  return true;
}

// Fetches the messages above the last UID recorded, then completes marked messages, then reports
// read ones. UIDs hold only under one UIDVALIDITY, so a changed value starts the count again from
// 0.
void ServerSendReceive::ReceiveImap(MailConnection& connection) {
  auto inbox = stores.Folder(store.object.id, FolderRole::Inbox);
  if (!inbox || !*inbox) return notes.push_back("the store has no Inbox");
  auto status = connection.Request("/", "STATUS INBOX (UIDVALIDITY UIDNEXT)");
  if (!status) return Fail(status.ErrorMessage());
  auto validityNumber = NumberAfter(*status, "UIDVALIDITY");
  auto uidNext = NumberAfter(*status, "UIDNEXT");
  // Without it the stored UIDs could not be tied to this numbering, so nothing is fetched.
  if (!validityNumber)
    return Fail("the server " + connection.Server().base + " gave no UIDVALIDITY");
  std::string validity = std::to_string(*validityNumber);
  auto state = stores.ReadServerState(store.object.id);
  if (!state) return notes.push_back(state.ErrorMessage());

  const std::string uidValidityKey = Key("uidvalidity");
  const std::string lastUidKey = Key("uid");
  // A mailbox first seen or renumbered since the last send/receive is fetched anew;
  // what the Inbox holds already (by Message-ID) only learns its new UID.
  std::map<std::u16string, std::int64_t> known;
  std::uint64_t last = 0;
  if (state->contains(uidValidityKey) && state->at(uidValidityKey) == validity) {
    last = Number(state->contains(lastUidKey) ? state->at(lastUidKey) : "0").value_or(0);
  } else {
    // The last UID goes back to 0 and the seen marks are blanked, since both belong to the old
    // numbering.
    ServerState reset{{uidValidityKey, validity}, {lastUidKey, "0"}};
    for (const auto& [name, value] : *state) {
      if (name.starts_with(SeenKey(""))) reset[name] = "";
    }
    if (auto written = stores.WriteServerState(store.object.id, reset); !written) {
      return notes.push_back(written.ErrorMessage());
    }
    known = KnownMessageIds(**inbox);
    // Read again because the \Seen step at the end tests its marks against this state.
    state = stores.ReadServerState(store.object.id);
    if (!state) return notes.push_back(state.ErrorMessage());
  }

  // The mail library takes a command's untagged responses for headers and refuses
  // more than 300 KB of them, which a listing of a few hundred messages passes: the
  // new UIDs are listed a stretch at a time, up to the UIDNEXT of the status (all at
  // once from a server that gave none).
  std::vector<ImapListed> newMessages;
  // With last 250 and UIDNEXT 420 this asks for 251:350 and 351:419, then stops as 451 is past
  // 420. With UIDNEXT 251 nothing is new and no listing is requested.
  for (std::uint64_t from = last + 1; !uidNext || from < *uidNext; from += kUidsListedAtOnce) {
    std::string to =
        uidNext ? std::to_string(std::min(from + kUidsListedAtOnce, *uidNext) - 1) : "*";
    auto listing = connection.Request(
        "/INBOX", "UID FETCH " + std::to_string(from) + ":" + to + " (UID RFC822.SIZE FLAGS)");
    if (!listing) return Fail(listing.ErrorMessage());
    std::vector<ImapListed> stretch = ReadImapListing(*listing);
    newMessages.insert(newMessages.end(), stretch.begin(), stretch.end());
    if (!uidNext) break;
  }
  for (const ImapListed& listed : newMessages) {
    // A range "251:*" always includes the highest message in IMAP, so a mailbox that ends at 250
    // answers with 250 again.
    if (listed.uid <= last) continue;
    std::string uid = std::to_string(listed.uid);
    // A message of exactly the limit is still fetched whole.
    bool headersOnly = listed.size > sizeLimit;
    auto raw = connection.Request(ImapMessagePath(validity, uid, headersOnly));
    // Ending here loses nothing already stored: the last UID was recorded with each message, and
    // the next run goes on after it.
    if (!raw) return Fail(raw.ErrorMessage());
    // Fetching marks a message \Seen; one the user has not read stays unseen.
    if (!listed.seen) {
      // The SILENT form asks the server not to send the new flags back.
      auto unseen = connection.Request("/INBOX", "UID STORE " + uid + " -FLAGS.SILENT (\\Seen)");
      if (!unseen) return Fail(unseen.ErrorMessage());
    }
    // The numbering is part of the stored identifier, for example "17/345", so that the steps
    // below can tell UIDs of an earlier numbering from current ones.
    std::u16string serverUid = ToUtf16(validity + "/" + uid);
    ServerState fetched{{lastUidKey, uid}};
    if (auto matched = FetchedBefore(known, *raw, serverUid, fetched); !matched) {
      return notes.push_back(matched.ErrorMessage());
    } else if (*matched) {
      continue;
    }
    if (auto stored = Store(**inbox, *raw, listed.size, headersOnly, serverUid, fetched); !stored) {
      return notes.push_back(stored.ErrorMessage());
    }
  }

  // The callback has three outcomes: the whole message, no value when the server no longer has it,
  // and an error when the server failed.
  bool reached = DownloadMarked(
      **inbox, [&](const PropertyMap& properties) -> Result<std::optional<std::string>> {
        std::string serverUid = ToUtf8(TextOr(properties, kServerUidProperty));
        // A UID of another numbering could name a different message now, so it counts as gone.
        if (!serverUid.starts_with(validity + "/")) return std::optional<std::string>();
        std::string uid = serverUid.substr(validity.size() + 1);
        // Asked before the body, because fetching the body sets \Seen and would hide whether the
        // message was unseen.
        auto flags = connection.Request("/INBOX", "UID FETCH " + uid + " (FLAGS)");
        if (!flags) return Error{flags.ErrorMessage()};
        // For a UID that no longer exists the server answers without a FETCH line.
        if (flags->find("FETCH") == std::string::npos) return std::optional<std::string>();
        auto raw = connection.Request(ImapMessagePath(validity, uid, false));
        if (!raw) return Error{raw.ErrorMessage()};
        if (flags->find("\\Seen") == std::string::npos) {
          auto unseen =
              connection.Request("/INBOX", "UID STORE " + uid + " -FLAGS.SILENT (\\Seen)");
          if (!unseen) return Error{unseen.ErrorMessage()};
        }
        return std::optional<std::string>(std::move(*raw));
      });
  if (!reached) return;

  // Read messages are marked \Seen on the server, once.
  auto messages = stores.Messages((*inbox)->id);
  if (!messages) return notes.push_back(messages.ErrorMessage());
  for (const StoredObject& message : *messages) {
    auto properties = stores.ReadProperties(message.id);
    if (!properties) continue;
    std::string serverUid = ToUtf8(TextOr(*properties, kServerUidProperty));
    // Wanted are messages of the current numbering that are read here and have no seen mark yet.
    if (!serverUid.starts_with(validity + "/") ||
        (NumberOr(*properties, PR_MESSAGE_FLAGS, 0) & MSGFLAG_READ) == 0 ||
        state->contains(SeenKey(serverUid))) {
      continue;
    }
    std::string uid = serverUid.substr(validity.size() + 1);
    auto seen = connection.Request("/INBOX", "UID STORE " + uid + " +FLAGS.SILENT (\\Seen)");
    if (!seen) return Fail(seen.ErrorMessage());
    // Written only after the server took the flag; if either step fails, a later run sets it
    // again, which changes nothing on the server.
    if (auto kept = stores.WriteServerState(store.object.id, {{SeenKey(serverUid), "1"}}); !kept) {
      notes.push_back(kept.ErrorMessage());
    }
  }
}

// False only when the server failed, so that the caller stops using the connection. An Inbox that
// cannot be read is noted and gives true.
bool ServerSendReceive::DownloadMarked(const StoredObject& inbox, const WholeFetch& fetch) {
  auto messages = stores.Messages(inbox.id);
  if (!messages) {
    notes.push_back(messages.ErrorMessage());
    return true;
  }
  for (const StoredObject& message : *messages) {
    auto properties = stores.ReadProperties(message.id);
    if (!properties) continue;
    std::int64_t status = NumberOr(*properties, PR_MSG_STATUS, 0);
    if ((status & MSGSTATUS_REMOTE_DOWNLOAD) == 0) continue;
    // Clears the download mark alone and keeps the other status bits.
    std::int64_t unmarked = status & ~std::int64_t{MSGSTATUS_REMOTE_DOWNLOAD};
    std::vector<Property> change = {Property::Number(PR_MSG_STATUS, unmarked)};
    std::u16string subject = TextOr(*properties, PR_SUBJECT_W);
    bool downloaded = false;
    // A marked message that is already whole needs no fetch and just loses its mark.
    if ((status & MSGSTATUS_HEADERONLY) != 0) {
      // A server that fails keeps the mark, for the next send/receive.
      auto raw = fetch(*properties);
      if (!raw) {
        Fail(raw.ErrorMessage());
        return false;
      }
      // No value from the callback becomes an error of the same kind as a message that does not
      // parse: both are noted and the mark is still cleared, so it is not tried again, while the
      // header-only bit stays.
      auto mail = *raw ? ParseEml(**raw, false)
                       : Result<MailContent>(Error{"it is no longer on the server"});
      if (mail) {
        // Replaces the change prepared above: body and status go in together, so the header-only
        // bit is cleared just when the body is there.
        change = {Property::Number(PR_MSG_STATUS, unmarked & ~std::int64_t{MSGSTATUS_HEADERONLY}),
                  Property::Text(PR_BODY_W, mail->body)};
        downloaded = true;
      } else {
        notes.push_back("cannot download \"" + ToUtf8(subject) +
                        "\" in full: " + mail.ErrorMessage());
      }
    }
    if (auto modified = stores.ModifyMessage(message.id, change); !modified) {
      notes.push_back(modified.ErrorMessage());
      continue;
    }
    if (downloaded) {
      device.GetJournal().Write("MailDownloaded",
                                {{"account", ToUtf8(store.name)}, {"subject", ToUtf8(subject)}});
    }
  }
  return true;
}

// POP3 message numbers hold for one session only, so what was fetched is remembered by UIDL, and
// the numbers are taken afresh from the listings of this connection.
void ServerSendReceive::ReceivePop3(MailConnection& connection) {
  auto inbox = stores.Folder(store.object.id, FolderRole::Inbox);
  if (!inbox || !*inbox) return notes.push_back("the store has no Inbox");
  auto uidls = connection.Request("/", "UIDL");
  if (!uidls) return Fail(uidls.ErrorMessage());
  auto sizes = connection.Request("/");
  if (!sizes) return Fail(sizes.ErrorMessage());
  auto state = stores.ReadServerState(store.object.id);
  if (!state) return notes.push_back(state.ErrorMessage());
  std::map<std::uint64_t, std::string> byNumber = ReadPop3Listing(*uidls);
  std::map<std::uint64_t, std::string> sizeOf = ReadPop3Listing(*sizes);
  // A server first seen may hold what the Inbox has from another way to it.
  bool firstSeen = std::none_of(state->begin(), state->end(), [&](const auto& entry) {
    return entry.first.starts_with(UidlKey(""));
  });
  std::map<std::u16string, std::int64_t> known;
  // No UIDL recorded for this server means a first run. The Inbox is then read for Message-IDs, so
  // that mail it already holds is matched and not stored twice.
  if (firstSeen) known = KnownMessageIds(**inbox);
  std::map<std::string, std::uint64_t> numberOf;
  for (const auto& [number, uidl] : byNumber) {
    // Recorded before the skip below, since DownloadMarked also needs the numbers of messages
    // fetched in earlier runs.
    numberOf.emplace(uidl, number);
    if (state->contains(UidlKey(uidl))) continue;
    // A message without a listed size counts as 0 and is fetched whole.
    std::uintmax_t size = sizeOf.contains(number) ? Number(sizeOf[number]).value_or(0) : 0;
    bool headersOnly = size > sizeLimit;
    std::string n = std::to_string(number);
    // TOP with 0 lines gives the headers and none of the body.
    auto raw =
        headersOnly ? connection.Request("/", "TOP " + n + " 0") : connection.Request("/" + n);
    if (!raw) return Fail(raw.ErrorMessage());
    // The line "2 abc" of the UIDL listing leads to a key ending in "uidl abc", written with this
    // message, so a later failure does not undo it.
    if (auto matched = FetchedBefore(known, *raw, ToUtf16(uidl), {{UidlKey(uidl), "1"}});
        !matched) {
      return notes.push_back(matched.ErrorMessage());
    } else if (*matched) {
      continue;
    }
    if (auto stored =
            Store(**inbox, *raw, size, headersOnly, ToUtf16(uidl), {{UidlKey(uidl), "1"}});
        !stored) {
      return notes.push_back(stored.ErrorMessage());
    }
  }

  // Nothing follows that needs the connection, so the result is not looked at.
  DownloadMarked(**inbox, [&](const PropertyMap& properties) -> Result<std::optional<std::string>> {
    std::string uidl = ToUtf8(TextOr(properties, kServerUidProperty));
    // A UIDL absent from this session's listing means the message is gone from the server.
    if (!numberOf.contains(uidl)) return std::optional<std::string>();
    auto raw = connection.Request("/" + std::to_string(numberOf[uidl]));
    if (!raw) return Error{raw.ErrorMessage()};
    return std::optional<std::string>(std::move(*raw));
  });
}

}  // namespace corv::device
