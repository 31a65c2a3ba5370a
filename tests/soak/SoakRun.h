// The soak: SMS from several processes at once announce mails that arrive on the
// account's server, on one running device with Corvane installed, while the user
// ignores the notifications as they come. It prints a row of figures after each
// stretch of SMS, then the verdicts.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>

#include "soak/SoakReport.h"

namespace corv::soak {

struct SoakOptions {
  std::size_t sms = 10000;
  std::size_t mails = 10000;
  std::size_t processes = 8;
  // SMS in each stretch: one row of the table, and one sample of the host.
  std::size_t step = 1000;
  // No event for this long while work is outstanding counts as a deadlock.
  std::chrono::seconds stall{60};
  GrowthLimits limits;
};

// Gives 0 when every verdict holds, 1 otherwise.
int RunSoak(const SoakOptions& options, std::ostream& out);

}  // namespace corv::soak
