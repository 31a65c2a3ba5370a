// The device host killed (SIGKILL) at several points while its mail transport
// fetches a burst of mails over IMAP from the loopback Dovecot: after the next boot
// every mail is in the Inbox exactly once, by the UIDs the transport keeps with
// each message (the mails have no Message-ID to be matched by), and the message
// stores, the registry and the volumes open cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "support/Corvdevice.h"
#include "support/KilledHost.h"
#include "support/MailServers.h"
#include "support/TempDevice.h"
#include "support/WaitUntil.h"

namespace corv::test {
namespace {

#ifdef CORVANE_SANITIZED
constexpr int kMails = 200;  // the host runs many times slower under a sanitizer
#else
constexpr int kMails = 1000;
#endif
constexpr int kKills = 4;

TEST(ImapBurstKill, EveryMailIsInTheInboxExactlyOnce) {
  MailServers servers;
  const std::string user = servers.NewUser();
  std::vector<std::string> burst;
  for (int i = 0; i < kMails; ++i) {
    burst.push_back("From: ann@corvane.test\r\nSubject: mail " + std::to_string(i) +
                    "\r\n\r\nBody " + std::to_string(i) + "\r\n");
  }
  servers.PlaceInMaildir(user, burst);

  TempDevice device({u"work"});
  ProgramRun set =
      Corvdevice(device, {"account", "set", "work", "--incoming",
                          servers.Url(MailService::Imap, user), "--password-file",
                          servers.PasswordFile().string(), "--ca-file", servers.CaFile().string()});
  ASSERT_EQ(set.exitCode, 0) << set.err;

  std::mt19937 random(std::random_device{}());
  int kills = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    ASSERT_EQ(Corvdevice(device, {"mail", "sync", "work"}).exitCode, 0);
    ProgramRun started = Corvdevice(device, {"start"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    // Killed once the Inbox holds the next fifth of the burst, a little after a
    // message was journaled.
    std::size_t target = static_cast<std::size_t>(kMails * kill / (kKills + 1));
    WaitUntil([&] { return MailsReceived(device) >= target; }, std::chrono::seconds(30),
              std::chrono::milliseconds(2));
    ASSERT_GE(MailsReceived(device), target)
        << "the fetch stalled: " << nlohmann::json(device.Events("MailSyncFailed")).dump();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    ASSERT_TRUE(KillHost(device)) << "the killed host still holds the device";
    ++kills;
  }

  // The next boot takes the rest.
  ASSERT_EQ(Corvdevice(device, {"mail", "sync", "work"}).exitCode, 0);
  {
    RunningDevice running(device);
    WaitUntil(
        [&] { return InboxSubjects(device, "work").size() >= static_cast<std::size_t>(kMails); },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
    ExpectOpensCleanly(device);
  }
  ExpectEveryMailOnce(device, "work", kMails, kills);
}

}  // namespace
}  // namespace corv::test
