// AnnounceCheck: `corvannounce --check`, which tells before the first mail whether the
// road will work: per mailbox, whether it can log in, select its folder and IDLE, and,
// given the phone's settings file, whether the SMS it would send starts a
// send/receive of an account there (read and matched as the phone's SMS rule client
// reads and matches them).
#pragma once

#include <ostream>
#include <string>

#include "announce/AnnounceConfig.h"

namespace corv::announce {

struct CheckOptions {
  // The phone's "Corvane.xml"; no filter check when empty.
  std::string corvaneFile;
  // The number the phone sees the SMS come from (the sending modem's).
  std::string smsSender;
};

// Prints one line per finding; 0 when everything checked works, 1 otherwise.
int CheckAnnouncer(const AnnounceConfig& config, const CheckOptions& options, std::ostream& out);

}  // namespace corv::announce
