// The device host killed (SIGKILL) again and again while its mail transport takes a
// burst of 1000 mails from the embedded server into the Inbox: after the next boot
// every mail is in the Inbox exactly once, nothing is left waiting, and the message
// stores, the registry and the volumes open cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "base/UniqueResource.h"
#include "device/system/messaging/MailServer.h"
#include "support/Corvdevice.h"
#include "support/TempDevice.h"

namespace corv::test {
namespace {

constexpr int kMails = 1000;
constexpr int kKills = 20;

bool HostRuns(const TempDevice& device) {
  UniqueFd lock(::open(device.Root().HostLockFile().c_str(), O_RDWR | O_CLOEXEC));
  return lock && ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0;
}

pid_t HostPid(const TempDevice& device) {
  std::ifstream in(device.Root().RunDir() / "host.pid");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

std::size_t Received(const TempDevice& device) { return device.Events("MailReceived").size(); }

// How often each subject is in the account's Inbox.
std::map<std::string, int> InboxSubjects(const TempDevice& device, const std::string& account) {
  ProgramRun list = Corvdevice(device, {"mail", "list", account});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  std::map<std::string, int> subjects;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    // id, flags, status, sender, subject, size
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) std::getline(fields, field, '\t');
    ++subjects[field];
  }
  return subjects;
}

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
    std::size_t target = Received(device) + 10 + random() % 40;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Received(device) < target && std::chrono::steady_clock::now() < limit &&
           !std::filesystem::is_empty(server.Folder() / "new")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    pid_t host = HostPid(device);
    ASSERT_GT(host, 0);
    ASSERT_EQ(::kill(host, SIGKILL), 0);
    ++kills;
    auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HostRuns(device) && std::chrono::steady_clock::now() < gone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(HostRuns(device)) << "the killed host still holds the device";
  }

  // The next boot takes the rest.
  ASSERT_EQ(Corvdevice(device, {"mail", "sync", accountName}).exitCode, 0);
  {
    RunningDevice running(device);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::is_empty(server.Folder() / "new") &&
           std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::is_empty(server.Folder() / "new")) << "mail is left waiting";
    ProgramRun status = Corvdevice(device, {"status", "--json"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    nlohmann::json report = nlohmann::json::parse(status.out, nullptr, false);
    EXPECT_FALSE(report.contains("unreadable")) << status.out;
    EXPECT_EQ(Corvdevice(device, {"mail", "list", "SMS"}).exitCode, 0);
  }

  std::map<std::string, int> subjects = InboxSubjects(device, accountName);
  int missing = 0;
  int twice = 0;
  for (int i = 0; i < kMails; ++i) {
    int times = subjects["mail " + std::to_string(i)];
    if (times == 0) ++missing;
    if (times > 1) ++twice;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kMails));
  std::cout << "[ figures ] " << accountName << ": " << kMails << " mails, " << kills
            << " kills, " << missing << " missing, " << twice << " twice\n";
}

INSTANTIATE_TEST_SUITE_P(EmbeddedServer, MailBurstKill, testing::Values(u"work", u"ActiveSync"),
                         [](const testing::TestParamInfo<const char16_t*>& param) {
                           return param.index == 0 ? std::string("Account")
                                                  : std::string("ActiveSync");
                         });

}  // namespace
}  // namespace corv::test
