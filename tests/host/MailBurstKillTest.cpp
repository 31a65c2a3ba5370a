// The device host killed (SIGKILL) again and again while its mail transport takes a
// burst of 1000 mails from the embedded server into the Inbox: after the next boot
// every mail is in the Inbox exactly once, nothing is left waiting, and the message
// stores, the registry and the volumes open cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "device/system/messaging/MailServer.h"
#include "support/Corvdevice.h"
#include "support/KilledHost.h"
#include "support/TempDevice.h"
#include "support/WaitUntil.h"

namespace corv::test {
namespace {

constexpr int kMails = 1000;
constexpr int kKills = 20;

class MailBurstKill : public testing::TestWithParam<const char16_t*> {};

TEST_P(MailBurstKill, EveryMailIsInTheInboxExactlyOnce) {
  const std::u16string account = GetParam();
  const std::string accountName(account.begin(), account.end());
  TempDevice device({u"work"});
  device::MailServer server(device.Root(), account);
  for (int i = 0; i < kMails; ++i) {
    auto placed = server.Arrive("From: ann@example.com\r\nSubject: mail " + std::to_string(i) +
                                "\r\n\r\nBody " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(placed) << placed.ErrorMessage();
  }

  std::mt19937 random(std::random_device{}());
  int kills = 0;
  for (int round = 0; round < kKills; ++round) {
    ASSERT_EQ(Corvdevice(device, {"mail", "sync", accountName}).exitCode, 0);
    ProgramRun started = Corvdevice(device, {"start"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    // Killed somewhere in the next stretch of the burst, not always just after a
    // message was journaled.
    std::size_t target = MailsReceived(device) + 10 + random() % 40;
    test::WaitUntil(
        [&] {
          return MailsReceived(device) >= target ||
                 std::filesystem::is_empty(server.Folder() / "new");
        },
        std::chrono::seconds(60), std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    ASSERT_TRUE(KillHost(device)) << "the killed host still holds the device";
    ++kills;
  }

  // The next boot takes the rest.
  ASSERT_EQ(Corvdevice(device, {"mail", "sync", accountName}).exitCode, 0);
  {
    RunningDevice running(device);
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::is_empty(server.Folder() / "new"); },
                                std::chrono::seconds(120), std::chrono::milliseconds(20)))
        << "mail is left waiting";
    ExpectOpensCleanly(device);
  }

  ExpectEveryMailOnce(device, accountName, kMails, kills);
}

INSTANTIATE_TEST_SUITE_P(EmbeddedServer, MailBurstKill, testing::Values(u"work", u"ActiveSync"),
                         [](const testing::TestParamInfo<const char16_t*>& param) {
                           return param.index == 0 ? std::string("Account")
                                                   : std::string("ActiveSync");
                         });

}  // namespace
}  // namespace corv::test
