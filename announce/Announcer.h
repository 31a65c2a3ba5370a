// Announcer: decides when the new mail becomes an SMS. A burst of mail in one account
// gives one SMS, sent the debounce time after the burst's first message. At most
// maxPerHour SMS go out in any hour (the times are in the state, so a restart does not
// reset the count); mail that arrives past the limit waits, and when the hour turns
// all that waited goes out in one summary SMS. The watchers add mail from their
// threads; the program's loop asks for what is due.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "announce/AnnounceConfig.h"
#include "announce/AnnounceState.h"

namespace corv::announce {

// One SMS to send and the mail it announces.
struct Announcement {
  std::string text;
  std::vector<PendingMail> mails;
};

class Announcer {
 public:
  Announcer(const AnnounceConfig& config, AnnounceState& state);

  // Mail not seen before.
  void Add(std::vector<PendingMail> mails);
  // The SMS due at the time, if any; its mail stays pending until Sent.
  Result<std::optional<Announcement>> Due(WallClock::time_point now);
  // The SMS went out: its mail is announced.
  Result<void> Sent(const Announcement& announcement, WallClock::time_point now);
  // Whether the cost limit holds mail back at the time (for the log).
  bool Held() const { return held; }
  std::size_t PendingCount();

 private:
  const AnnounceConfig& config;
  AnnounceState& state;
  std::mutex mutex;
  std::vector<PendingMail> pending;
  bool held = false;
};

}  // namespace corv::announce
