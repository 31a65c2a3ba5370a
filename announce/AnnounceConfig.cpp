/*
 * Turns TOML text into an AnnounceConfig or into the first error found. LoadAnnounceConfig reads
 * the file and hands its text to ParseAnnounceConfig, which fills a config that starts with its
 * defaults: top-level texts, durations and the limit first, then the smsd table, then each mailbox
 * through ReadMailbox. An absent key leaves the default alone, and the checks for required values
 * come after the reading, so they see the final values. Failures travel as Result values that
 * carry a finished message.
 */
#include "announce/AnnounceConfig.h"

#include <toml++/toml.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace corv::announce {
namespace {

// Gives the "file:line" prefix of an error, such as "a.toml:7".
std::string Where(const toml::source_region& region, const std::string& source) {
  return source + ":" + std::to_string(region.begin.line);
}

// A text setting: absent keeps the default; anything but a string is an error.
Result<void> ReadText(const toml::table& table, const char* key, std::string& into,
                      const std::string& source) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return {};
  auto text = node->value<std::string>();
  if (!node->is_string() || !text)
    return Error{Where(node->source(), source) + ": " + key + " must be a text"};
  into = *text;
  return {};
}

// A duration in seconds, fractions allowed, above zero.
Result<void> ReadSeconds(const toml::table& table, const char* key, std::chrono::milliseconds& into,
                         const std::string& source) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return {};
  auto seconds = node->value<double>();
  // is_number accepts whole and fractional numbers but no booleans. TOML can spell inf and nan,
  // hence isfinite. The cap of 1e7 seconds keeps the product at 1e10 ms at most, well within long
  // long.
  if (!node->is_number() || !seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds > 1e7)
    return Error{Where(node->source(), source) + ": " + key +
                 " must be a number of seconds above 0"};
  // Rounded to the nearest millisecond: 0.25 becomes 250 ms, 30 becomes 30000 ms.
  into = std::chrono::milliseconds(static_cast<long long>(std::llround(*seconds * 1000)));
  return {};
}

Result<MailboxConfig> ReadMailbox(const toml::table& table, const std::string& source) {
  MailboxConfig mailbox;
  // Pairs each key with the member it fills. The first entry is spelled std::pair to give the list
  // its element type, which the other braces then take; a new text setting needs just one more
  // entry.
  for (auto [key, into] : {std::pair{"account", &mailbox.account},
                           {"url", &mailbox.url},
                           {"user", &mailbox.user},
                           {"password_file", &mailbox.passwordFile},
                           {"folder", &mailbox.folder},
                           {"ca_file", &mailbox.caFile}}) {
    if (auto read = ReadText(table, key, *into, source); !read) return Error{read.ErrorMessage()};
  }
  if (const toml::node* idle = table.get("idle")) {
    if (!idle->is_boolean())
      return Error{Where(idle->source(), source) + ": idle must be true or false"};
    mailbox.idle = idle->as_boolean()->get();
  }
  // A missing key has no line of its own, so these errors point at the mailbox's table.
  std::string where = Where(table.source(), source);
  if (mailbox.account.empty()) return Error{where + ": a mailbox needs an account name"};
  if (mailbox.url.empty()) return Error{where + ": mailbox " + mailbox.account + " needs a url"};
  // The folder starts as "INBOX", so this catches only an explicit empty text, whereas account and
  // url also fail when left out.
  if (mailbox.folder.empty())
    return Error{where + ": mailbox " + mailbox.account + " needs a folder"};
  return mailbox;
}

}  // namespace

Result<AnnounceConfig> ParseAnnounceConfig(std::string_view text, const std::string& source) {
  toml::table root;
  try {
    // The parser reports bad syntax by throwing; it is caught here so that callers handle syntax
    // errors and wrong values alike, through the Result.
    root = toml::parse(text, source);
  } catch (const toml::parse_error& error) {
    return Error{Where(error.source(), source) + ": " + std::string(error.description())};
  }
  AnnounceConfig config;
  for (auto [key, into] : {std::pair{"phone", &config.phone},
                           {"text", &config.text},
                           {"state_file", &config.stateFile},
                           {"log_level", &config.logLevel},
                           {"log_file", &config.logFile}}) {
    if (auto read = ReadText(root, key, *into, source); !read) return Error{read.ErrorMessage()};
  }
  // limit_period_seconds fills hour, the window in which max_per_hour is counted, so that window
  // can be set shorter or longer than a real hour.
  for (auto [key, into] : {std::pair{"debounce_seconds", &config.debounce},
                           {"limit_period_seconds", &config.hour},
                           {"idle_renew_seconds", &config.idleRenew},
                           {"poll_seconds", &config.pollInterval},
                           {"timeout_seconds", &config.timeout},
                           {"reconnect_first_seconds", &config.reconnectFirst},
                           {"reconnect_max_seconds", &config.reconnectMax}}) {
    if (auto read = ReadSeconds(root, key, *into, source); !read) return Error{read.ErrorMessage()};
  }
  if (const toml::node* limit = root.get("max_per_hour")) {
    auto value = limit->value<std::int64_t>();
    // Unlike the durations, zero is valid here and switches the limit off. is_integer refuses 10.0
    // and true, and the test for negatives must precede the cast to an unsigned type, where -1
    // would become a huge limit.
    if (!limit->is_integer() || !value || *value < 0)
      return Error{Where(limit->source(), source) +
                   ": max_per_hour must be a whole number, 0 for none"};
    config.maxPerHour = static_cast<std::size_t>(*value);
  }
  if (const toml::node* smsd = root.get("smsd")) {
    if (!smsd->is_table()) return Error{Where(smsd->source(), source) + ": smsd must be a table"};
    for (auto [key, into] :
         {std::pair{"inject", &config.smsd.injectProgram}, {"config", &config.smsd.configFile}}) {
      if (auto read = ReadText(*smsd->as_table(), key, *into, source); !read)
        return Error{read.ErrorMessage()};
    }
  }
  const toml::node* mailboxes = root.get("mailbox");
  // Refuses a missing key, a single [mailbox] table and an empty array. The loop below relies on
  // it: every element is then a table, so as_table() is not null.
  if (mailboxes == nullptr || !mailboxes->is_array_of_tables() || mailboxes->as_array()->empty())
    return Error{source + ": no [[mailbox]] to watch"};
  std::set<std::string> accounts;
  for (const toml::node& node : *mailboxes->as_array()) {
    auto mailbox = ReadMailbox(*node.as_table(), source);
    if (!mailbox) return Error{mailbox.ErrorMessage()};
    // insert reports false for a name already in the set. Names must differ because AnnounceState
    // keeps one row per account, and two mailboxes sharing it would overwrite each other's UID
    // position. The comparison is exact: "Work" and "work" are two accounts.
    if (!accounts.insert(mailbox->account).second)
      return Error{Where(node.source(), source) + ": account " + mailbox->account +
                   " is named twice"};
    config.mailboxes.push_back(std::move(*mailbox));
  }
  if (config.phone.empty()) return Error{source + ": no phone to send the SMS to"};
  if (config.stateFile.empty()) return Error{source + ": no state_file"};
  // The same four names that AnnounceLog::Open knows; a new level has to be added in both places.
  if (config.logLevel != "error" && config.logLevel != "warning" && config.logLevel != "info" &&
      config.logLevel != "debug")
    return Error{source + ": log_level must be error, warning, info or debug"};
  return config;
}

Result<AnnounceConfig> LoadAnnounceConfig(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseAnnounceConfig(text.str(), file);
}

}  // namespace corv::announce
