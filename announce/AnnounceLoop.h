// AnnounceLoop: corvannounce at work: a watcher per mailbox, and the loop that sends
// what the announcer finds due through gammu-smsd until the stop flag is set. Mail
// seen but not announced before a stop or a crash is announced after the restart.
#pragma once

#include <atomic>

#include "announce/AnnounceConfig.h"
#include "announce/AnnounceLog.h"

namespace corv::announce {

// Runs until stop; the exit status: 0 after a stop, 1 when the state cannot be used.
int RunAnnouncer(const AnnounceConfig& config, AnnounceLog& log, const std::atomic<bool>& stop);

}  // namespace corv::announce
