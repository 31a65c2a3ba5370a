/*
 * Opens an IMAP connection through libcurl, logs in, and then speaks the protocol itself over
 * curl's raw send and receive calls. Command and Idle number their commands, write them with Send
 * and take the answer line by line from ReadLine, which keeps unread bytes in a buffer shared by
 * all commands of the session. Select, Fetch and Noop build on Command and pick what they need
 * from its untagged lines. Open must succeed first, and a folder must be selected before Fetch or
 * Idle. The stop flag is looked at where the code would otherwise wait for the socket.
 */
#include "announce/ImapIdleSession.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <charconv>

#include "device/system/messaging/CurlSetup.h"
#include "device/system/messaging/EmlMessage.h"
#include "device/system/messaging/MailServerUrl.h"
#include "text/Utf.h"

namespace corv::announce {
namespace {

using Clock = std::chrono::steady_clock;

// A quoted IMAP string; none for a text that cannot be one (a line break or NUL).
std::optional<std::string> Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // A line break would end the command early, and the server would read the rest as a new one. A
    // quote or backslash is escaped instead: a"b becomes "a\"b".
    if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The number after the word in an untagged line ("UIDVALIDITY 17"), if any.
std::optional<std::uint32_t> NumberAfter(std::string_view line, std::string_view word) {
  // Takes the first place the word occurs, and the digits must follow it directly, so callers put
  // the separating space into the word. Text after the digits is ignored: "17] ok" gives 17. A
  // value above 32 bits gives none.
  std::size_t at = line.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + word.size());
  std::uint32_t number = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc() || end == rest.data()) return std::nullopt;
  return number;
}

// The size of a literal that ends the line ("... {35}"), if it ends in one.
std::optional<std::size_t> LiteralSize(std::string_view line) {
  if (line.empty() || line.back() != '}') return std::nullopt;
  std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  std::size_t size = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  // The whole text between the braces must be digits, so "{35}" gives 35 while "{}" and "{3x}"
  // give none.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return size;
}

}  // namespace

// Defined here so that the header stays free of curl's types. The socket belongs to the curl
// handle and is used only to poll, so it must not be closed separately.
struct ImapIdleSession::Connection {
  device::CurlEasy handle;
  curl_socket_t socket = CURL_SOCKET_BAD;
};

// In "* 12 EXISTS" the search from index 2 finds the space at 4, and the seven characters from
// there must be " EXISTS". The count itself is not compared with an earlier one, so a true result
// may still be followed by a Fetch that finds nothing.
bool TellsOfNewMail(const std::string& line) {
  if (!StartsWith(line, "* ")) return false;
  std::size_t space = line.find(' ', 2);
  return space != std::string::npos && line.compare(space, 7, " EXISTS") == 0;
}

std::optional<ArrivedMail> ParseFetchLine(const std::string& line) {
  if (!StartsWith(line, "* ") || line.find(" FETCH (") == std::string::npos) return std::nullopt;
  std::size_t body = line.find("BODY[");
  // The UID is looked for only ahead of the body, so that a sender's name containing "UID 5" is
  // not taken for it. Without a body the whole line is searched.
  std::string_view before = std::string_view(line).substr(0, body);
  auto uid = NumberAfter(before, "UID ");
  if (!uid) return std::nullopt;
  ArrivedMail mail{*uid, {}};
  if (body == std::string::npos) return mail;
  std::size_t open = line.find('{', body);
  std::size_t close = line.find("}\r\n", body);
  // From here on a missing or short literal still returns the mail, with an empty sender, so that
  // the message is counted.
  if (open == std::string::npos || close == std::string::npos || close < open) return mail;
  auto size = LiteralSize(std::string_view(line).substr(0, close + 1));
  // The content starts three bytes after the closing brace's index, past "}\r\n". With the brace
  // at 47 and a size of 35 it runs from 50 to 84, so the line needs at least 85 bytes.
  if (!size || close + 3 + *size > line.size()) return mail;
  auto content = device::ParseEml(std::string_view(line).substr(close + 3, *size), true);
  if (content) {
    mail.from = ToUtf8(content->senderName.empty() ? content->senderAddress : content->senderName);
  }
  return mail;
}

ImapIdleSession::ImapIdleSession(std::unique_ptr<Connection> connection,
                                 const std::atomic<bool>& stop, std::chrono::milliseconds timeout,
                                 std::string server)
    : connection(std::move(connection)), stop(stop), timeout(timeout), server(std::move(server)) {}

// Defined where Connection is complete, which the unique_ptr needs in order to delete it.
ImapIdleSession::~ImapIdleSession() = default;

// Settles the server, user and password before any connection is made. A user in the mailbox
// settings wins over one in the URL. The session keeps a reference to stop, so the flag must
// outlive it; a failure after connecting closes the connection as its owner goes out of scope.
Result<std::unique_ptr<ImapIdleSession>> ImapIdleSession::Open(const MailboxConfig& mailbox,
                                                               std::chrono::milliseconds timeout,
                                                               const std::atomic<bool>& stop) {
  auto server = device::ParseServerUrl(mailbox.url, device::ServerDirection::Incoming);
  if (!server) return Error{server.ErrorMessage()};
  if (server->protocol != device::MailProtocol::Imap)
    return Error{mailbox.url + " is no IMAP server"};
  std::string user = mailbox.user.empty() ? server->user : mailbox.user;
  if (user.empty()) return Error{"no user for " + server->base};
  std::string password;
  if (!mailbox.passwordFile.empty()) {
    auto read = device::ReadPasswordFile(mailbox.passwordFile);
    if (!read) return Error{read.ErrorMessage()};
    password = std::move(*read);
  }
  device::InitializeCurl();
  auto connection = std::make_unique<Connection>();
  connection->handle.reset(curl_easy_init());
  CURL* handle = connection->handle.get();
  if (handle == nullptr) return Error{"cannot start a session with " + server->base};
  char error[CURL_ERROR_SIZE] = "";
  // curl takes whole seconds here, and a connect timeout of 0 would mean its own long default: 400
  // ms becomes 1 second, 2500 ms becomes 2.
  long seconds = std::max(1L, static_cast<long>(timeout.count() / 1000));
  curl_easy_setopt(handle, CURLOPT_URL, server->base.c_str());
  // The watchers run on threads of their own, where curl's signal-based timeouts must not be used.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "imap,imaps");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
  device::RequireServerTls(handle, *server, mailbox.caFile);
  CURLcode code = curl_easy_perform(handle);
  // The buffer is local to this call while the handle lives on in the session, so curl must forget
  // the pointer before Open returns.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK)
    return Error{"connecting to " + server->base +
                 " failed: " + (error[0] != '\0' ? std::string(error) : curl_easy_strerror(code))};
  if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &connection->socket) != CURLE_OK ||
      connection->socket == CURL_SOCKET_BAD)
    return Error{"no connection to " + server->base};

  std::unique_ptr<ImapIdleSession> session(
      new ImapIdleSession(std::move(connection), stop, timeout, server->base));
  // The greeting, when libcurl has not read it, comes before the first answer and is
  // passed over as any untagged line is.
  auto quotedUser = Quoted(user);
  auto quotedPassword = Quoted(password);
  if (!quotedUser || !quotedPassword) return Error{"the user or password holds a line break"};
  // The second argument leaves out the password, because Command puts that text into its error
  // messages.
  auto login = session->Command("LOGIN " + *quotedUser + " " + *quotedPassword, "LOGIN " + user);
  std::fill(password.begin(), password.end(), '\0');
  std::fill(quotedPassword->begin(), quotedPassword->end(), '\0');
  if (!login) return Error{login.ErrorMessage()};
  // Asked after the login, since a server may announce other capabilities once the user is known.
  auto capabilities = session->Command("CAPABILITY", "CAPABILITY");
  if (!capabilities) return Error{capabilities.ErrorMessage()};
  for (const std::string& line : *capabilities) {
    // The added space lets IDLE match as the last word too, while a longer word such as XIDLE does
    // not.
    if (StartsWith(line, "* CAPABILITY ") && (line + " ").find(" IDLE ") != std::string::npos)
      session->canIdle = true;
  }
  return session;
}

// curl may take only part of the bytes: if 60 of 100 go out, the next turn sends the remaining 40.
// One deadline covers the whole text.
Result<void> ImapIdleSession::Send(const std::string& bytes) {
  std::size_t sent = 0;
  Clock::time_point deadline = Clock::now() + timeout;
  while (sent < bytes.size()) {
    std::size_t now = 0;
    CURLcode code =
        curl_easy_send(connection->handle.get(), bytes.data() + sent, bytes.size() - sent, &now);
    if (code == CURLE_AGAIN) {
      // The stop flag counts only when the socket takes nothing, so a short DONE or LOGOUT can
      // still go out after it is set.
      if (Clock::now() > deadline || stop) return Error{"sending to " + server + " timed out"};
      pollfd wait{connection->socket, POLLOUT, 0};
      ::poll(&wait, 1, 100);
      continue;
    }
    if (code != CURLE_OK)
      return Error{"sending to " + server + " failed: " + curl_easy_strerror(code)};
    sent += now;
  }
  return {};
}

// A timeout, or the stop flag, gives an empty line with timedOut set rather than an error. A
// half-received line then stays in the buffer, and the next call scans it again from the start.
Result<std::string> ImapIdleSession::ReadLine(Clock::time_point deadline, bool& timedOut) {
  timedOut = false;
  std::size_t searchFrom = 0;
  for (;;) {
    // A whole line, with the literals it announces, is in the buffer.
    for (;;) {
      std::size_t end = buffered.find("\r\n", searchFrom);
      if (end == std::string::npos) break;
      // A line ending in "{35}" goes on after its 35 literal bytes, which may hold line breaks of
      // their own. With the break at index 60, the literal ends at 97 and the search for the
      // line's real end resumes there.
      auto literal = LiteralSize(std::string_view(buffered).substr(0, end));
      if (!literal) {
        std::string line = buffered.substr(0, end);
        buffered.erase(0, end + 2);
        return line;
      }
      if (buffered.size() < end + 2 + *literal) break;
      searchFrom = end + 2 + *literal;
    }
    char chunk[16384];
    std::size_t got = 0;
    // Reading comes before waiting: TLS may already hold decrypted bytes that a poll on the socket
    // would not show.
    CURLcode code = curl_easy_recv(connection->handle.get(), chunk, sizeof chunk, &got);
    if (code == CURLE_OK && got == 0) return Error{server + " closed the connection"};
    if (code == CURLE_OK) {
      buffered.append(chunk, got);
      if (buffered.size() > (64u << 20)) return Error{server + " sent an overlong answer"};
      continue;
    }
    if (code != CURLE_AGAIN)
      return Error{"reading from " + server + " failed: " + curl_easy_strerror(code)};
    // Checked only once nothing is left to read, so lines that have already arrived are still
    // delivered.
    if (stop || Clock::now() >= deadline) {
      timedOut = true;
      return std::string();
    }
    pollfd wait{connection->socket, POLLIN, 0};
    // At least 1 ms, since a negative value would make poll wait without end, and at most 100 ms,
    // so that the stop flag is noticed soon.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    ::poll(&wait, 1, static_cast<int>(std::clamp<long long>(left.count(), 1, 100)));
  }
}

Result<std::vector<std::string>> ImapIdleSession::Command(const std::string& command,
                                                          const std::string& shown) {
  std::string tag = "a" + std::to_string(nextTag++);
  if (auto sent = Send(tag + " " + command + "\r\n"); !sent) return Error{sent.ErrorMessage()};
  std::vector<std::string> untagged;
  // One deadline for the whole answer, not for each line.
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    bool timedOut = false;
    auto line = ReadLine(deadline, timedOut);
    if (!line) return Error{line.ErrorMessage()};
    if (timedOut) return Error{shown + " on " + server + " had no answer"};
    // The space after the tag keeps "a1" from matching an answer to "a12".
    if (StartsWith(*line, tag + " ")) {
      std::string status = line->substr(tag.size() + 1);
      if (StartsWith(status, "OK")) return untagged;
      return Error{shown + " on " + server + " failed: " + status};
    }
    if (StartsWith(*line, "* BYE")) return Error{server + " ended the session: " + *line};
    untagged.push_back(std::move(*line));
  }
}

// The numbers come in lines such as "* OK [UIDVALIDITY 17]". A missing UIDNEXT leaves uidNext at
// 0, but a missing UIDVALIDITY is an error, because UIDs can be compared across sessions only
// while that value stays the same.
Result<FolderState> ImapIdleSession::Select(const std::string& folder) {
  auto quoted = Quoted(folder);
  if (!quoted) return Error{"the folder name holds a line break"};
  auto lines = Command("SELECT " + *quoted, "SELECT " + folder);
  if (!lines) return Error{lines.ErrorMessage()};
  FolderState state;
  for (const std::string& line : *lines) {
    if (auto validity = NumberAfter(line, "[UIDVALIDITY ")) state.uidValidity = *validity;
    if (auto next = NumberAfter(line, "[UIDNEXT ")) state.uidNext = *next;
  }
  if (state.uidValidity == 0) return Error{server + " gave " + folder + " no UIDVALIDITY"};
  return state;
}

Result<std::vector<ArrivedMail>> ImapIdleSession::Fetch(std::uint32_t firstUid) {
  // UIDs start at 1, so a firstUid of 0 is raised. PEEK keeps the server from marking the messages
  // as read.
  auto lines = Command("UID FETCH " + std::to_string(std::max<std::uint32_t>(firstUid, 1)) +
                           ":* (UID BODY.PEEK[HEADER.FIELDS (FROM)])",
                       "UID FETCH");
  if (!lines) return Error{lines.ErrorMessage()};
  std::vector<ArrivedMail> arrived;
  for (const std::string& line : *lines) {
    // "n:*" names the last message even when its UID is below n.
    if (auto mail = ParseFetchLine(line); mail && mail->uid >= firstUid)
      arrived.push_back(std::move(*mail));
  }
  std::sort(arrived.begin(), arrived.end(),
            [](const ArrivedMail& a, const ArrivedMail& b) { return a.uid < b.uid; });
  return arrived;
}

// Does not use Command, because the exchange has a middle: the server's "+" starts the idling,
// DONE ends it, and only then comes the tagged answer. News seen while waiting for that answer
// still counts.
Result<bool> ImapIdleSession::Idle(std::chrono::milliseconds renew) {
  std::string tag = "a" + std::to_string(nextTag++);
  if (auto sent = Send(tag + " IDLE\r\n"); !sent) return Error{sent.ErrorMessage()};
  bool news = false;
  bool idling = false;
  Clock::time_point until = Clock::now() + renew;
  for (;;) {
    bool timedOut = false;
    // While idling, the limit is the renewal time, counted from the start of the call. Before the
    // "+" and after DONE, each line gets the ordinary timeout.
    Clock::time_point deadline = idling ? until : Clock::now() + timeout;
    auto line = ReadLine(deadline, timedOut);
    if (!line) return Error{line.ErrorMessage()};
    if (timedOut && !idling) return Error{"IDLE on " + server + " had no answer"};
    if (StartsWith(*line, "+")) {
      idling = true;
      continue;
    }
    if (StartsWith(*line, tag + " ")) {
      if (StartsWith(line->substr(tag.size() + 1), "OK")) return news;
      return Error{"IDLE on " + server + " failed: " + *line};
    }
    if (StartsWith(*line, "* BYE")) return Error{server + " ended the session: " + *line};
    news = news || TellsOfNewMail(*line);
    // ReadLine reports the stop flag as a timeout, so renewal and stopping both leave the idle
    // state through DONE.
    if (idling && (news || timedOut)) {
      if (auto done = Send("DONE\r\n"); !done) return Error{done.ErrorMessage()};
      idling = false;
    }
  }
}

// A server may report new messages in the answer to any command, and NOOP gives it the occasion.
Result<bool> ImapIdleSession::Noop() {
  auto lines = Command("NOOP", "NOOP");
  if (!lines) return Error{lines.ErrorMessage()};
  return std::any_of(lines->begin(), lines->end(), TellsOfNewMail);
}

// The server's BYE comes before its tagged answer, and Command treats BYE as an error, so the
// result says nothing and is dropped.
void ImapIdleSession::Logout() { (void)Command("LOGOUT", "LOGOUT"); }

}  // namespace corv::announce
