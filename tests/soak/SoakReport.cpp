/*
 * Turns the soak's rows and findings into a table and a list of pass or fail lines. The header and
 * the rows are printed while the soak runs, the verdicts once at its end. Loss and doubling are
 * judged from the last row's counts, which are totals since the start, together with the findings;
 * growth is judged by comparing the host in the first and the last row.
 */
#include "soak/SoakReport.h"

#include <cstdio>

namespace corv::soak {
namespace {

// Cuts the text at 255 characters, so text of unknown length, such as the list of open files, is
// appended to the result and not passed through here.
std::string Formatted(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

double Mb(long kb) { return static_cast<double>(kb) / 1024.0; }

}  // namespace

void PrintHeader(std::ostream& out) {
  // The widths must match those in PrintRow. The two memory columns are 9 and 10 wide here because
  // a row prints 6 and 7 digits' width followed by " MB".
  out << Formatted("%8s %9s %12s %12s %10s %8s %9s %10s %6s %8s %9s\n", "SMS sent", "elapsed s",
                   "SMS handled", "mails stored", "notified", "doubled", "host RSS", "of it anon",
                   "files", "threads", "programs");
}

void PrintRow(std::ostream& out, const SoakRow& row) {
  // Flushed so that a row is seen as soon as its stretch ends, even when the output is a pipe or a
  // file.
  out << Formatted("%8zu %9.1f %12zu %12zu %10zu %8zu %6.1f MB %7.1f MB %6ld %8ld %9ld\n",
                   row.smsSent, row.seconds, row.counts.smsHandled, row.counts.mailsStored,
                   row.counts.notifications, row.counts.Doubled(), Mb(row.host.rssKb),
                   Mb(row.host.anonymousKb), row.host.files, row.host.threads, row.host.programs)
      << std::flush;
}

bool PrintVerdicts(std::ostream& out, const std::vector<SoakRow>& rows,
                   const SoakFindings& findings, const GrowthLimits& limits) {
  bool holds = true;
  // Prints first and then folds the result in, so one failed line never hides the ones after it.
  auto verdict = [&](bool ok, const std::string& text) {
    out << (ok ? "ok    " : "FAIL  ") << text << "\n";
    holds = holds && ok;
  };
  // Without rows the counts are all zero, so everything expected counts as lost.
  const SoakCounts last = rows.empty() ? SoakCounts{} : rows.back().counts;
  // The counts are unsigned: min keeps a surplus from wrapping round to a huge loss. 199 handled
  // of 200 gives 1 lost, 201 gives 0.
  std::size_t smsLost = findings.smsExpected - std::min(findings.smsExpected, last.smsHandled);
  std::size_t mailsLost =
      findings.mailsExpected - std::min(findings.mailsExpected, last.mailsStored);
  std::size_t notificationsLost =
      findings.mailsExpected - std::min(findings.mailsExpected, last.notifications);
  // More send/receives than SMS are accepted, fewer are not.
  verdict(smsLost == 0 && findings.smsUnanswered == 0 && last.smsKept == 0 &&
              findings.smsLeftInInbox == 0 && last.syncRequests >= findings.smsExpected,
          Formatted("SMS: %zu of %zu handled by the rule client, %zu kept, %zu not answered as "
                    "handled, %zu left in the SMS inbox, %zu send/receives requested",
                    last.smsHandled, findings.smsExpected, last.smsKept, findings.smsUnanswered,
                    findings.smsLeftInInbox, last.syncRequests));
  // Failed send/receives are shown for information only; they don't fail the verdict as long as
  // every mail got through.
  verdict(mailsLost == 0 && findings.mailsMissingFromInbox == 0 && findings.mailsLeftOnServer == 0,
          Formatted("mails: %zu of %zu stored, %zu missing from the Inbox, %zu left on the "
                    "server, %zu failed send/receives",
                    last.mailsStored, findings.mailsExpected, findings.mailsMissingFromInbox,
                    findings.mailsLeftOnServer, last.syncFailures));
  // The records left are only shown here; the verdict on doubles below judges them. An unreadable
  // volume has to fail here, since its record count says nothing.
  verdict(notificationsLost == 0 && last.viewerStarts == last.notifications &&
              findings.ignoreAllFailures == 0 && findings.volumeUnreadable.empty(),
          Formatted("notifications: %zu of %zu raised, the viewer started for %zu, %zu ignored "
                    "from its pop-up, %zu Ignore all that left the viewer open, %zu records "
                    "left at the end",
                    last.notifications, findings.mailsExpected, last.viewerStarts,
                    findings.ignoredFromMenu, findings.ignoreAllFailures, findings.recordsLeft) +
              (findings.volumeUnreadable.empty()
                   ? ""
                   : ", and the notification volume cannot be read: " + findings.volumeUnreadable));
  verdict(
      last.Doubled() == 0 && findings.mailsTwiceInInbox == 0 && findings.recordsLeft == 0,
      Formatted("doubled: %zu SMS handled twice, %zu mails stored twice, %zu twice in the "
                "Inbox, %zu mails notified twice",
                last.smsTwice, last.mailsTwice, findings.mailsTwiceInInbox, last.NotifiedTwice()));
  // A stall takes precedence over the way the device stopped, and its state is printed in full
  // below the line.
  verdict(!findings.stalled && findings.stoppedCleanly,
          findings.stalled ? "deadlock: the soak stalled; the state of the device's processes:\n" +
                                 findings.stallState
                           : std::string(findings.stoppedCleanly
                                             ? "deadlocks: none, and the device stopped cleanly"
                                             : "deadlocks: the device did not stop cleanly"));
  // The stall has already made the result false.
  if (findings.stalled) {
    out << "      growth: not judged, the soak stalled\n";
    return holds;
  }
  // A single row would be compared with itself and pass whatever the host holds.
  if (rows.size() < 2) {
    verdict(false, "growth: at least two stretches are needed to judge it");
    return holds;
  }
  const ProcessSample& first = rows.front().host;
  const ProcessSample& end = rows.back().host;

  // With the default limits and 20 MB after the first stretch, 2 MB (10 percent) plus 8 MB may be
  // added, so up to 30 MB passes.
  double allowedMb = Mb(first.rssKb) * limits.rssSlackPercent / 100.0 + limits.rssSlackMb;
  verdict(!limits.judgeMemory || Mb(end.rssKb) <= Mb(first.rssKb) + allowedMb,
          std::string(limits.judgeMemory ? "" : "(not judged) ") +
              Formatted("host memory: %.1f MB after the first stretch, %.1f MB after the last "
                        "(allowed: %.1f MB more)",
                        Mb(first.rssKb), Mb(end.rssKb), allowedMb));
  verdict(end.files <= first.files + limits.fileSlack,
          Formatted("host open files: %ld after the first stretch, %ld after the last (allowed: "
                    "%ld more)",
                    first.files, end.files, limits.fileSlack) +
              (findings.filesAtEnd.empty() ? "" : ", at the end:\n" + findings.filesAtEnd));
  // Taken from the sample at rest and not from the last row, where a viewer that is still closing
  // would count. Both must be zero: a pidfd can stay open after its program has ended.
  const ProcessSample& rest = findings.hostAtRest;
  verdict(rest.programs == 0 && rest.pidfds == 0,
          Formatted("host at rest: %ld programs still running and %ld pidfds held once the "
                    "viewers started in the last stretch had time to end",
                    rest.programs, rest.pidfds));
  verdict(end.threads <= first.threads + limits.threadSlack,
          Formatted("host threads: %ld after the first stretch, %ld after the last (allowed: %ld "
                    "more)",
                    first.threads, end.threads, limits.threadSlack));
  return holds;
}

}  // namespace corv::soak
