/*
 * Signals between processes by closing files opened for writing in a shared folder, which inotify
 * reports to listeners. A listener's thread polls the inotify descriptor and a pipe: the first
 * brings rings, the second only the request to stop. A poll that times out renews the watch and
 * calls onRing with an empty name.
 */
#include "device/system/kernel/ChangeBell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace corv::device {
namespace {

// Without a ring, listeners look again this often.
constexpr int kCatchUpMs = 1000;

std::filesystem::path BellFolder(const std::filesystem::path& runDir) { return runDir / "bells"; }

}  // namespace

void RingChangeBell(const std::filesystem::path& runDir, const std::string& name) {
  std::error_code ignored;
  std::filesystem::create_directories(BellFolder(runDir), ignored);
  // Opening for writing and closing is the ring (IN_CLOSE_WRITE); nothing is written.
  UniqueFd bell(::open((BellFolder(runDir) / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

ChangeListener::ChangeListener(std::filesystem::path runFolder,
                               std::function<void(const std::string&)> onRing)
    : runDir(std::move(runFolder)), onRing(std::move(onRing)) {
  std::error_code ignored;
  std::filesystem::create_directories(BellFolder(runDir), ignored);
  inotify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // The watch is set before the thread starts, so a ring made while it starts is queued and not
  // lost.
  if (inotify) ::inotify_add_watch(inotify.Get(), BellFolder(runDir).c_str(), IN_CLOSE_WRITE);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead.Reset(ends[0]);
    wakeWrite.Reset(ends[1]);
  }
  thread = std::thread([this] { Run(); });
}

ChangeListener::~ChangeListener() {
  char stop = 0;
  [[maybe_unused]] ssize_t n = ::write(wakeWrite.Get(), &stop, 1);
  // Joining here means onRing must not destroy its own listener: the thread would be waiting for
  // itself.
  if (thread.joinable()) thread.join();
}

void ChangeListener::Run() {
  alignas(inotify_event) char buffer[4096];
  while (true) {
    pollfd waiting[2] = {{inotify.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
    int ready = ::poll(waiting, 2, kCatchUpMs);
    if (ready > 0 && waiting[1].revents != 0) return;
    if (ready <= 0) {
      // The bells' folder goes with run/ when the device boots; watch the new one.
      std::error_code ignored;
      std::filesystem::create_directories(BellFolder(runDir), ignored);
      // Watching a folder that is already watched only updates that watch, so repeating this adds
      // no second one.
      if (inotify) ::inotify_add_watch(inotify.Get(), BellFolder(runDir).c_str(), IN_CLOSE_WRITE);
      onRing(std::string());
      continue;
    }
    // The set merges repeats: three queued rings of "messaging" give one call.
    std::set<std::string> rung;
    ssize_t length;
    while ((length = ::read(inotify.Get(), buffer, sizeof(buffer))) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0) rung.insert(event->name);
        // len includes the padding after the name, so this lands on the next event.
        at += sizeof(inotify_event) + event->len;
      }
    }
    for (const auto& name : rung) onRing(name);
  }
}

}  // namespace corv::device
