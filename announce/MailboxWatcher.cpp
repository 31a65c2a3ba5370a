/*
 * Runs a reconnect loop on its own thread, in which each connection fetches what is new, records
 * it in the shared state, hands the fresh part to the callback, and then waits for news. Run owns
 * the backoff and calls Watch once per connection; Watch's result decides whether the backoff
 * starts anew. The callback runs on this thread, so what it touches must allow for that.
 */
#include "announce/MailboxWatcher.h"

#include <algorithm>

#include "announce/ImapIdleSession.h"

namespace corv::announce {

// The thread is the last member, so Run starts only after the others are set. The referenced
// objects must outlive the watcher.
MailboxWatcher::MailboxWatcher(const MailboxConfig& mailbox, const AnnounceConfig& config,
                               AnnounceState& state, AnnounceLog& log,
                               const std::atomic<bool>& stop, NewMail onNewMail)
    : mailbox(mailbox),
      config(config),
      state(state),
      log(log),
      stop(stop),
      onNewMail(std::move(onNewMail)),
      thread([this] { Run(); }) {}

MailboxWatcher::~MailboxWatcher() { thread.join(); }

void MailboxWatcher::Pause(std::chrono::milliseconds length) const {
  auto until = std::chrono::steady_clock::now() + length;
  while (!stop && std::chrono::steady_clock::now() < until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Short steps let the stop flag end the sleep within about 50 ms.
    std::this_thread::sleep_for(
        std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(50)));
  }
}

void MailboxWatcher::Run() {
  std::chrono::milliseconds backoff = config.reconnectFirst;
  while (!stop) {
    // With a first wait of 5 s and a maximum of 60 s, repeated failures wait 5, 10, 20, 40, 60 and
    // 60 s; a connection that got to watching brings it back to 5.
    if (Watch()) backoff = config.reconnectFirst;
    if (stop) break;
    log.Info(mailbox.account + ": connecting again in " + std::to_string(backoff.count()) + " ms");
    Pause(backoff);
    backoff = std::min(backoff * 2, config.reconnectMax);
  }
}

bool MailboxWatcher::Watch() {
  auto session = ImapIdleSession::Open(mailbox, config.timeout, stop);
  if (!session) {
    log.Warning(mailbox.account + ": " + session.ErrorMessage());
    return false;
  }
  ImapIdleSession& imap = **session;
  auto folder = imap.Select(mailbox.folder);
  if (!folder) {
    log.Warning(mailbox.account + ": " + folder.ErrorMessage());
    return false;
  }
  auto first = state.FirstUnseenUid(mailbox.account, *folder);
  if (!first) {
    log.Error(mailbox.account + ": " + first.ErrorMessage());
    return false;
  }
  std::uint32_t next = *first;
  bool idle = mailbox.idle && imap.CanIdle();
  log.Info(mailbox.account + ": watching " + mailbox.folder + " from UID " + std::to_string(next) +
           (idle ? " by IDLE" : " by polling"));
  // Fetching comes before waiting, so mail that came while disconnected is found at once.
  for (;;) {
    auto arrived = imap.Fetch(next);
    if (!arrived) {
      log.Warning(mailbox.account + ": " + arrived.ErrorMessage());
      return true;
    }
    auto fresh = state.Record(mailbox.account, folder->uidValidity, *arrived, WallClock::now());
    if (!fresh) {
      log.Error(mailbox.account + ": " + fresh.ErrorMessage());
      return true;
    }
    // Moves past all that arrived, not just the fresh ones: UIDs 42 and 45 make next 46.
    for (const ArrivedMail& mail : *arrived) next = std::max(next, mail.uid + 1);
    if (!fresh->empty()) {
      log.Info(mailbox.account + ": " + std::to_string(fresh->size()) +
               " new message(s), up to UID " + std::to_string(fresh->back().uid));
      onNewMail(std::move(*fresh));
    }
    if (stop) {
      imap.Logout();
      return true;
    }
    Result<bool> news = false;
    if (idle) {
      news = imap.Idle(config.idleRenew);
    } else {
      Pause(config.pollInterval);
      if (!stop) news = imap.Noop();
    }
    // Tested before news, because an IDLE cut short by the stop flag can come back as an error
    // that is not worth a warning.
    if (stop) return true;
    if (!news) {
      log.Warning(mailbox.account + ": " + news.ErrorMessage());
      return true;
    }
    log.Debug(mailbox.account + (*news ? ": the server tells of new mail" : ": renewing IDLE"));
  }
}

}  // namespace corv::announce
