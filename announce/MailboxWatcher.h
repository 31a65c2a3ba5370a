// MailboxWatcher: watches one mailbox until told to stop, on a thread of its own. It
// logs in, selects the folder, takes what arrived since the last UID it saw, and then
// idles (or, where the server lacks IDLE, asks at the poll interval), issuing IDLE
// anew before the server would end it. After a drop it connects again, waiting the
// first reconnect time and twice as long after each failure up to the maximum.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "announce/AnnounceConfig.h"
#include "announce/AnnounceLog.h"
#include "announce/AnnounceState.h"

namespace corv::announce {

class MailboxWatcher {
 public:
  using NewMail = std::function<void(std::vector<PendingMail>)>;

  MailboxWatcher(const MailboxConfig& mailbox, const AnnounceConfig& config, AnnounceState& state,
                 AnnounceLog& log, const std::atomic<bool>& stop, NewMail onNewMail);
  // Waits for the thread, which the stop flag must have been set to end.
  ~MailboxWatcher();
  MailboxWatcher(const MailboxWatcher&) = delete;
  MailboxWatcher& operator=(const MailboxWatcher&) = delete;

 private:
  void Run();
  // One connection's life; returns when it drops or the stop flag is set, true when
  // it got as far as watching (the backoff starts anew).
  bool Watch();
  // Sleeps, cut short by the stop flag.
  void Pause(std::chrono::milliseconds length) const;

  const MailboxConfig& mailbox;
  const AnnounceConfig& config;
  AnnounceState& state;
  AnnounceLog& log;
  const std::atomic<bool>& stop;
  NewMail onNewMail;
  std::thread thread;
};

}  // namespace corv::announce
