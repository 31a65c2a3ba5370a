// SoakReport: the soak's figures, one row for each stretch of SMS, and the verdicts
// drawn from them; printed as one table.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "soak/ProcessSample.h"
#include "soak/SoakTally.h"

namespace corv::soak {

// How much the host may grow from the first stretch to the last: the first stretch
// is the warm-up (caches fill, the stores' pages are read in), so memory may grow by
// a small slack beyond it and files and threads by a few that a request being served
// holds for a moment.
struct GrowthLimits {
  double rssSlackMb = 8;
  double rssSlackPercent = 10;
  long fileSlack = 4;
  long threadSlack = 2;
  // Under AddressSanitizer freed memory waits in its quarantine: memory is shown, not
  // judged.
  bool judgeMemory = true;
};

// The figures at the end of a stretch, once the user has ignored all that was
// pending, so that every row's host holds the same: no pending notification.
struct SoakRow {
  std::size_t smsSent = 0;
  double seconds = 0;
  SoakCounts counts;
  ProcessSample host;
};

// What the soak found besides the rows: what was missing or twice in the stores at
// the end, and whether it stalled.
struct SoakFindings {
  std::size_t smsExpected = 0;
  std::size_t mailsExpected = 0;
  std::size_t smsUnanswered = 0;
  std::size_t smsLeftInInbox = 0;
  std::size_t mailsMissingFromInbox = 0;
  std::size_t mailsTwiceInInbox = 0;
  std::size_t mailsLeftOnServer = 0;
  std::size_t recordsLeft = 0;
  // Why the notification volume could not be read at the end; empty when it could.
  std::string volumeUnreadable;
  bool stalled = false;
  std::string stallState;
  bool stoppedCleanly = true;
  std::size_t ignoredFromMenu = 0;
  // The host once the programs it started in the soak have ended, or the limit for
  // them to end has passed.
  ProcessSample hostAtRest;
  // The host's open files at the end, when they grew beyond their slack.
  std::string filesAtEnd;
  // Stretches at whose end "Ignore all" did not close the viewer.
  std::size_t ignoreAllFailures = 0;
};

// The table's header, and one row of it, printed as each stretch ends.
void PrintHeader(std::ostream& out);
void PrintRow(std::ostream& out, const SoakRow& row);

// Prints the verdict lines; gives whether all of them hold.
bool PrintVerdicts(std::ostream& out, const std::vector<SoakRow>& rows,
                   const SoakFindings& findings, const GrowthLimits& limits);

}  // namespace corv::soak
