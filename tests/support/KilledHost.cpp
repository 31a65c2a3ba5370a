/*
 * Kills a device's host process and checks through the corvdevice program what became of its mail.
 * The lock file tells whether a host runs, and host.pid tells which process to signal. The checks
 * report through gtest expectations, so a failed one marks the test and the helper carries on.
 */
#include "support/KilledHost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/UniqueResource.h"
#include "support/Corvdevice.h"

namespace corv::test {

bool HostRuns(const TempDevice& device) {
  UniqueFd lock(::open(device.Root().HostLockFile().c_str(), O_RDWR | O_CLOEXEC));
  // A non-blocking flock fails while another open descriptor holds the lock, which is read as a
  // running host. A lock file that cannot be opened counts as no host.
  return lock && ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0;
}

pid_t HostPid(const TempDevice& device) {
  std::ifstream in(device.Root().RunDir() / "host.pid");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

bool KillHost(const TempDevice& device) {
  pid_t host = HostPid(device);
  // A number of 0 or below must not reach kill, where it would address a process group or every
  // process.
  if (host <= 0 || ::kill(host, SIGKILL) != 0) return false;
  auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (HostRuns(device) && std::chrono::steady_clock::now() < gone) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !HostRuns(device);
}

std::size_t MailsReceived(const TempDevice& device) { return device.Events("MailReceived").size(); }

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

void ExpectOpensCleanly(const TempDevice& device) {
  ProgramRun status = Corvdevice(device, {"status", "--json"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  nlohmann::json report = nlohmann::json::parse(status.out, nullptr, false);
  EXPECT_FALSE(report.contains("unreadable")) << status.out;
  EXPECT_EQ(Corvdevice(device, {"mail", "list", "SMS"}).exitCode, 0);
}

void ExpectEveryMailOnce(const TempDevice& device, const std::string& account, int mails,
                         int kills) {
  std::map<std::string, int> subjects = InboxSubjects(device, account);
  int missing = 0;
  int twice = 0;
  for (int i = 0; i < mails; ++i) {
    int times = subjects["mail " + std::to_string(i)];
    if (times == 0) ++missing;
    if (times > 1) ++twice;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  // Looking up a missing subject above inserted it with count 0, so the size exceeds mails exactly
  // when other subjects exist. With mails = 3 and an Inbox of "mail 0", "mail 2" and "x", the map
  // ends with 4 entries.
  EXPECT_EQ(subjects.size(), static_cast<std::size_t>(mails));
  std::cout << "[ figures ] " << account << ": " << mails << " mails, " << kills << " kills, "
            << missing << " missing, " << twice << " twice\n";
}

}  // namespace corv::test
