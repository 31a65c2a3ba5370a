// Only the device owner's processes reach the device host's control socket and a
// process's window socket: the run/ folder and the sockets are the owner's alone, and
// a process of another user that reaches a socket anyway (its modes weakened) is
// refused by its credentials and journaled. The other user is a child that drops to
// "nobody", which only root can do.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/UniqueResource.h"
#include "device/system/control/ControlSocket.h"
#include "device/system/peers/WindowRegistry.h"
#include "device/system/window/WindowSystem.h"
#include "platform/ErrorCodes.h"
#include "platform/Platform.h"
#include "support/Corvdevice.h"
#include "support/DeviceFixture.h"
#include "support/WindowFixture.h"

namespace corv::test {
namespace {

// What a process of another user met at a socket: the connect's errno, or the answer.
struct OtherUserVisit {
  int connectError = 0;
  nlohmann::json answer;
};

// Forks a child that becomes the user and sends the request line to the socket.
// Everything the child needs is prepared before the fork; after it the child makes
// system calls only.
OtherUserVisit VisitAs(const passwd& user, const std::filesystem::path& socketPath,
                       const std::string& request) {
  auto address = device::SocketAddress::For(socketPath);
  EXPECT_TRUE(address) << address.ErrorMessage();
  std::string line = request + "\n";
  int report[2];
  EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) {
      ::_exit(3);
    }
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(socket, address->Get(), address->Length()) != 0) {
      char code[2] = {'E', static_cast<char>(errno)};
      [[maybe_unused]] ssize_t n = ::write(report[1], code, 2);
      ::_exit(0);
    }
    [[maybe_unused]] ssize_t sent = ::send(socket, line.data(), line.size(), MSG_NOSIGNAL);
    [[maybe_unused]] ssize_t n = ::write(report[1], "A", 1);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(socket, buffer, sizeof buffer)) > 0) {
      n = ::write(report[1], buffer, static_cast<size_t>(got));
    }
    ::_exit(0);
  }
  ::close(report[1]);
  UniqueFd reading(report[0]);
  std::string reported;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(reading.Get(), buffer, sizeof buffer)) > 0) reported.append(buffer, got);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child could not become " << user.pw_name;
  OtherUserVisit visit;
  if (reported.size() == 2 && reported[0] == 'E') {
    visit.connectError = reported[1];
  } else if (!reported.empty() && reported[0] == 'A') {
    visit.answer = nlohmann::json::parse(reported.substr(1), nullptr, false);
  }
  return visit;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class LocalPeersTest : public DeviceFixture {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can play another user (run as root in CI)";
    nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" on this machine";
    // The device folder itself stays passable, so that only run/ and the socket
    // keep the other user out.
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
  }

  // The other user is kept out by the modes; with them weakened, by the peer
  // check, which journals it; the owner is still answered.
  void ExpectOnlyTheOwner(const std::filesystem::path& socketPath, const std::string& request) {
    EXPECT_EQ(ModeOf(socketPath.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(socketPath) & 0777, 0600u);
    EXPECT_EQ(VisitAs(*nobody, socketPath, request).connectError, EACCES);

    ASSERT_EQ(::chmod(socketPath.parent_path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0777), 0);
    OtherUserVisit refused = VisitAs(*nobody, socketPath, request);
    ASSERT_EQ(refused.connectError, 0) << "the weakened socket let no one connect";
    EXPECT_EQ(refused.answer.value("ok", true), false) << refused.answer.dump();
    EXPECT_EQ(refused.answer.value("code", 0), ERROR_ACCESS_DENIED) << refused.answer.dump();
    EXPECT_TRUE(temp.WaitForJournal([&](const std::vector<JournalEntry>& entries) {
      for (const auto& entry : entries) {
        if (entry.value("event", "") == "PeerRefused" &&
            entry.value("socket", "") == socketPath.filename().string() &&
            entry.value("uid", -1) == static_cast<int>(nobody->pw_uid)) {
          return true;
        }
      }
      return false;
    })) << "the refusal is not journaled";
    OtherUserVisit owner = VisitAs(*::getpwuid(::geteuid()), socketPath, request);
    EXPECT_EQ(owner.answer.value("ok", false), true) << owner.answer.dump();
  }

  passwd* nobody = nullptr;
};

TEST_F(LocalPeersTest, TheControlSocketAnswersOnlyTheOwner) {
  RunningDevice running(temp);
  std::filesystem::path socketPath = device::ControlSocketPath(temp.Root());
  ExpectOnlyTheOwner(socketPath, R"({"op": "status"})");
}

TEST_F(LocalPeersTest, AWindowSocketAnswersOnlyTheOwner) {
  WindowManager& windows = *device->GetPlatform().windows;
  HWND shown = windows.CreateWindowExW(0, u"static", u"Shown", WS_POPUP | WS_VISIBLE, 0, 26, 240,
                                       268, nullptr, nullptr, nullptr, nullptr);
  std::string isWindow = "{\"op\": \"is-window\", \"window\": " +
                         std::to_string(reinterpret_cast<std::uintptr_t>(shown)) + "}";
  ExpectOnlyTheOwner(device::WindowSocketPath(temp.Root(), ::getpid()), isWindow);
  windows.DestroyWindow(shown);
}

}  // namespace
}  // namespace corv::test
