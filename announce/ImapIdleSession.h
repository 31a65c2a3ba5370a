// ImapIdleSession: one IMAP connection that watches a folder. libcurl makes the
// connection (TCP, TLS or STARTTLS, certificate checks) and is then left alone with
// CURLOPT_CONNECT_ONLY; the IMAP commands it has no request for, LOGIN, SELECT, UID
// FETCH and IDLE with its DONE, are spoken here over that connection. Each wait for
// the server can be cut short by the stop flag, so that the program ends promptly.
// Not for use from two threads at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "announce/AnnounceConfig.h"
#include "base/Result.h"

namespace corv::announce {

// What SELECT tells of the folder.
struct FolderState {
  std::uint32_t uidValidity = 0;
  std::uint32_t uidNext = 0;
};

// A message as the announcer sees it: its UID and who it says it is from.
struct ArrivedMail {
  std::uint32_t uid = 0;
  // The sender's name, or its address when it gives no name; as the mail states it.
  std::string from;
};

class ImapIdleSession {
 public:
  // Connects and logs in; an error says what failed on which server.
  static Result<std::unique_ptr<ImapIdleSession>> Open(const MailboxConfig& mailbox,
                                                       std::chrono::milliseconds timeout,
                                                       const std::atomic<bool>& stop);
  ~ImapIdleSession();
  ImapIdleSession(const ImapIdleSession&) = delete;
  ImapIdleSession& operator=(const ImapIdleSession&) = delete;

  // Whether the server announced IDLE.
  bool CanIdle() const { return canIdle; }
  Result<FolderState> Select(const std::string& folder);
  // The messages whose UID is firstUid or above, in UID order.
  Result<std::vector<ArrivedMail>> Fetch(std::uint32_t firstUid);
  // Idles until the server tells of a new message (true), renew has passed or the
  // stop flag is set (false).
  Result<bool> Idle(std::chrono::milliseconds renew);
  // Asks the server for news without idling; true when it told of a new message.
  Result<bool> Noop();
  // Says goodbye; the destructor closes without it.
  void Logout();

  struct Connection;

 private:
  ImapIdleSession(std::unique_ptr<Connection> connection, const std::atomic<bool>& stop,
                  std::chrono::milliseconds timeout, std::string server);
  // Sends a tagged command and reads up to its tagged answer; the untagged lines
  // come back in order. A NO or BAD answer is an error naming the command.
  Result<std::vector<std::string>> Command(const std::string& command, const std::string& shown);
  Result<void> Send(const std::string& bytes);
  // One response line, a literal's bytes kept inside it; waits until the deadline.
  Result<std::string> ReadLine(std::chrono::steady_clock::time_point deadline, bool& timedOut);

  std::unique_ptr<Connection> connection;
  const std::atomic<bool>& stop;
  std::chrono::milliseconds timeout;
  std::string server;
  std::string buffered;
  int nextTag = 1;
  bool canIdle = false;
};

// Whether an untagged line tells of a new message ("* 12 EXISTS").
bool TellsOfNewMail(const std::string& line);
// The UID and the From field of an untagged FETCH line; none for other lines.
std::optional<ArrivedMail> ParseFetchLine(const std::string& line);

}  // namespace corv::announce
