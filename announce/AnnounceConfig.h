// AnnounceConfig: what corvannounce watches and how it announces, read from its TOML
// file. Every duration has a default that suits a server; tests set them short.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/Result.h"

namespace corv::announce {

// One mailbox to watch.
struct MailboxConfig {
  // The account's name as the SMS names it ({account}); unique within the file.
  std::string account;
  // "imaps://mail.example.com:993" or "imap://...", the user in it or in `user`.
  std::string url;
  std::string user;
  // A file only its owner may read, holding the password on its first line.
  std::string passwordFile;
  std::string folder = "INBOX";
  // The certificate authority the server's certificate must come from; the system's
  // when empty.
  std::string caFile;
  // false: asked at the poll interval even where the server offers IDLE (for a server
  // whose IDLE is known to fail).
  bool idle = true;
};

// How the SMS reach gammu-smsd.
struct SmsdConfig {
  // The inject program and the daemon's configuration file it reads.
  std::string injectProgram = "gammu-smsd-inject";
  std::string configFile;
};

struct AnnounceConfig {
  std::vector<MailboxConfig> mailboxes;
  // The phone that receives the SMS.
  std::string phone;
  // The SMS text; {account}, {count} and {from} are replaced.
  std::string text = "New mail for {account}: {count} from {from}";
  // One SMS for a burst: the SMS goes out this long after the burst's first mail.
  std::chrono::milliseconds debounce = std::chrono::seconds(30);
  // At most this many SMS in an hour; what arrives past it is told in one summary
  // SMS when the hour turns. Zero: no limit.
  std::size_t maxPerHour = 10;
  std::chrono::milliseconds hour = std::chrono::hours(1);
  // IDLE is ended and issued again this often, well before servers end it (29 min).
  std::chrono::milliseconds idleRenew = std::chrono::minutes(25);
  // Where a server lacks IDLE, how often it is asked.
  std::chrono::milliseconds pollInterval = std::chrono::minutes(2);
  // How long a silent server is waited for.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // After a drop, the wait before the first new connection, doubled up to the maximum.
  std::chrono::milliseconds reconnectFirst = std::chrono::seconds(1);
  std::chrono::milliseconds reconnectMax = std::chrono::minutes(5);
  // The SQLite file that remembers the mail already counted.
  std::string stateFile;
  SmsdConfig smsd;
  // "error", "warning", "info" or "debug"; a file, or stderr when empty.
  std::string logLevel = "info";
  std::string logFile;
};

// Reads the file; an error names the file, the line and what is wrong.
Result<AnnounceConfig> LoadAnnounceConfig(const std::string& file);
// Reads the TOML text; source names it in errors.
Result<AnnounceConfig> ParseAnnounceConfig(std::string_view text, const std::string& source);

}  // namespace corv::announce
