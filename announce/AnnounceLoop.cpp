/*
 * Connects the mailbox watchers to the SMS sender through one Announcer. The watchers hand new
 * mail to the announcer, while the loop asks it every 50 ms what is due, injects the SMS and then
 * reports it as sent. Mail leaves the announcer only through that last step, so a failed injection
 * keeps it for another try.
 */
#include "announce/AnnounceLoop.h"

#include <list>
#include <thread>

#include "announce/Announcer.h"
#include "announce/GammuInject.h"
#include "announce/MailboxWatcher.h"

namespace corv::announce {

int RunAnnouncer(const AnnounceConfig& config, AnnounceLog& log, const std::atomic<bool>& stop) {
  auto state = AnnounceState::Open(config.stateFile);
  if (!state) {
    log.Error(state.ErrorMessage());
    return 1;
  }
  Announcer announcer(config, **state);
  // Read before any watcher exists: mail recorded by a running watcher could otherwise arrive both
  // from here and through its callback.
  auto pending = (*state)->Pending();
  if (!pending) {
    log.Error(pending.ErrorMessage());
    return 1;
  }
  if (!pending->empty())
    log.Info(std::to_string(pending->size()) + " message(s) seen before wait for their SMS");
  announcer.Add(std::move(*pending));

  // A list never moves its elements as it grows. It is declared after announcer, which the
  // callbacks hold by reference, so the watchers are destroyed first.
  std::list<MailboxWatcher> watchers;
  for (const MailboxConfig& mailbox : config.mailboxes) {
    watchers.emplace_back(
        mailbox, config, **state, log, stop,
        [&announcer](std::vector<PendingMail> mails) { announcer.Add(std::move(mails)); });
  }
  // A failed send is tried again after a while, not at every turn of the loop.
  auto retryAt = WallClock::time_point::min();
  bool heldLogged = false;
  while (!stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WallClock::time_point now = WallClock::now();
    if (now < retryAt) continue;
    auto due = announcer.Due(now);
    if (!due) {
      log.Error(due.ErrorMessage());
      retryAt = now + config.reconnectFirst;
      continue;
    }
    if (announcer.Held() && !heldLogged) {
      log.Warning("the limit of " + std::to_string(config.maxPerHour) +
                  " SMS an hour is reached; what arrives waits for one summary SMS");
    }
    // Follows the announcer's state, so the warning comes when holding begins and not every 50 ms.
    heldLogged = announcer.Held();
    if (!*due) continue;
    const Announcement& sms = **due;
    if (auto sent = InjectSms(config.smsd, config.phone, sms.text); !sent) {
      log.Error("the SMS for " + std::to_string(sms.mails.size()) +
                " message(s) is not sent: " + sent.ErrorMessage());
      retryAt = now + config.reconnectFirst;
      continue;
    }
    log.Info("SMS sent to " + config.phone + " for " + std::to_string(sms.mails.size()) +
             " message(s): " + sms.text);
    // The announcer forgets the mail even if marking fails, so this run does not repeat the SMS;
    // the failure is only logged.
    if (auto marked = announcer.Sent(sms, now); !marked) log.Error(marked.ErrorMessage());
  }
  log.Info("stopping");
  watchers.clear();
  return 0;
}

}  // namespace corv::announce
