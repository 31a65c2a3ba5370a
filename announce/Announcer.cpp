#include "announce/Announcer.h"

#include <algorithm>
#include <map>
#include <set>

#include "announce/SmsText.h"

namespace corv::announce {

Announcer::Announcer(const AnnounceConfig& config, AnnounceState& state)
    : config(config), state(state) {}

void Announcer::Add(std::vector<PendingMail> mails) {
  std::lock_guard lock(mutex);
  for (PendingMail& mail : mails) pending.push_back(std::move(mail));
}

std::size_t Announcer::PendingCount() {
  std::lock_guard lock(mutex);
  return pending.size();
}

Result<std::optional<Announcement>> Announcer::Due(WallClock::time_point now) {
  std::lock_guard lock(mutex);
  // Each account's burst begins with its first pending message.
  std::map<std::string, WallClock::time_point> firstSeen;
  for (const PendingMail& mail : pending) {
    auto [at, inserted] = firstSeen.emplace(mail.account, mail.seen);
    if (!inserted) at->second = std::min(at->second, mail.seen);
  }
  std::set<std::string> due;
  for (const auto& [account, seen] : firstSeen) {
    if (now - seen >= config.debounce) due.insert(account);
  }
  if (due.empty()) return std::optional<Announcement>();

  if (config.maxPerHour != 0) {
    auto sent = state.SentSince(now - config.hour);
    if (!sent) return Error{sent.ErrorMessage()};
    if (*sent >= config.maxPerHour) {
      held = true;
      return std::optional<Announcement>();
    }
  }
  // Whatever waited for the limit goes out together, every account in one SMS.
  bool summary = held;
  if (summary) {
    for (const auto& [account, seen] : firstSeen) due.insert(account);
  }
  Announcement announcement;
  std::vector<std::string> senders;
  for (const PendingMail& mail : pending) {
    if (due.count(mail.account) == 0) continue;
    announcement.mails.push_back(mail);
    if (std::find(senders.begin(), senders.end(), mail.from) == senders.end())
      senders.push_back(mail.from);
  }
  std::string accounts, from;
  for (const std::string& account : due) accounts += (accounts.empty() ? "" : ", ") + account;
  // The latest sender first: of a burst, the one the user most likely waits for.
  for (auto sender = senders.rbegin(); sender != senders.rend(); ++sender)
    from += (from.empty() ? "" : ", ") + *sender;
  announcement.text = ComposeSmsText(config.text, accounts, announcement.mails.size(), from);
  return std::optional<Announcement>(std::move(announcement));
}

Result<void> Announcer::Sent(const Announcement& announcement, WallClock::time_point now) {
  // Forgotten here even when the state cannot say so, so that this run sends no
  // second SMS for the same mail.
  Result<void> marked = state.Announced(announcement.mails, now);
  std::lock_guard lock(mutex);
  std::erase_if(pending, [&](const PendingMail& mail) {
    return std::any_of(announcement.mails.begin(), announcement.mails.end(),
                       [&](const PendingMail& sent) {
                         return sent.account == mail.account &&
                                sent.uidValidity == mail.uidValidity && sent.uid == mail.uid;
                       });
  });
  held = false;
  return marked;
}

}  // namespace corv::announce
