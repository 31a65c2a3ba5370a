// KilledHost: what the kill tests do to a device's host and look at afterwards: the
// host's process, killed with SIGKILL in the middle of its work, and how often each
// subject stands in an account's Inbox once the device has booted again.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "support/TempDevice.h"

namespace corv::test {

// Whether a host holds the device (its lock file is taken).
bool HostRuns(const TempDevice& device);
// The running host's process, 0 when none has written its number.
pid_t HostPid(const TempDevice& device);
// Kills the running host with SIGKILL and waits until it let go of the device; gives
// whether it did within 10 s.
bool KillHost(const TempDevice& device);
// The MailReceived entries of the journal so far.
std::size_t MailsReceived(const TempDevice& device);
// How often each subject is in the account's Inbox, as `corvdevice mail list` shows it.
std::map<std::string, int> InboxSubjects(const TempDevice& device, const std::string& account);
// The running device's message stores, registry and volumes open cleanly: its status
// finds nothing unreadable and the SMS inbox lists.
void ExpectOpensCleanly(const TempDevice& device);
// The subjects "mail 0" to "mail N-1" are each in the account's Inbox once and
// nothing else is; prints the figures of the run.
void ExpectEveryMailOnce(const TempDevice& device, const std::string& account, int mails,
                         int kills);

}  // namespace corv::test
