/*
 * Tracks the device's programs through one note file per process, named by its pid and holding its
 * start time and device path. NoteDeviceProcess writes the notes, RunningDeviceProcesses reads
 * them, and EndDeviceProcesses ends the processes and removes the notes. The start time guards
 * against a pid that the system has since given to another process.
 */
#include "device/system/DeviceProcesses.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "text/Utf.h"

namespace corv::device {
namespace fs = std::filesystem;

namespace {

fs::path NotesFolder(const DeviceRoot& root) { return root.RunDir() / "processes"; }

// The process's start time in clock ticks since boot (field 22 of /proc/PID/stat);
// empty when there is no such process or it has ended (a zombie).
std::string StartTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  // The command name in parentheses may hold spaces; the fields follow its end.
  std::size_t end = line.rfind(')');
  if (end == std::string::npos) return {};
  // Skips the parenthesis and the space after it, so the first word read is field 3, the state. In
  // "7 (a b) S 1 ..." that is "S", and the loop counts on from there to field 22.
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3 && field == "Z") return {};
    if (number == 22) return field;
  }
  return {};
}

// An empty start time must not match: StartTimeOf also gives an empty string for a process that is
// gone, and the two would compare equal.
bool StillRuns(pid_t pid, const std::string& started) {
  return !started.empty() && StartTimeOf(pid) == started;
}

}  // namespace

// A note left by an earlier process with the same pid is overwritten. If the process has already
// ended, the first line is empty and the note later counts as not running.
void NoteDeviceProcess(const DeviceRoot& root, pid_t pid, const std::u16string& devicePath) {
  std::error_code ignored;
  fs::create_directories(NotesFolder(root), ignored);
  std::ofstream(NotesFolder(root) / std::to_string(pid))
      << StartTimeOf(pid) << "\n" << ToUtf8(devicePath) << "\n";
}

std::vector<DeviceProcess> RunningDeviceProcesses(const DeviceRoot& root) {
  std::vector<DeviceProcess> running;
  std::error_code error;
  // If the folder cannot be read, the error code is set and the loop has no entries, so the result
  // is empty.
  for (const auto& note : fs::directory_iterator(NotesFolder(root), error)) {
    // A file name that is not a number gives 0, which the test on pid below drops.
    pid_t pid = static_cast<pid_t>(std::atol(note.path().filename().c_str()));
    std::ifstream in(note.path());
    std::string started;
    std::string path;
    std::getline(in, started);
    std::getline(in, path);
    if (pid > 0 && StillRuns(pid, started)) running.push_back({pid, ToUtf16(path)});
  }
  // Directory order is unspecified; sorting by pid makes the result stable.
  std::sort(running.begin(), running.end(),
            [](const DeviceProcess& a, const DeviceProcess& b) { return a.pid < b.pid; });
  return running;
}

void EndDeviceProcesses(const DeviceRoot& root, std::chrono::milliseconds grace) {
  std::vector<std::pair<pid_t, std::string>> running;
  std::error_code error;
  for (const auto& note : fs::directory_iterator(NotesFolder(root), error)) {
    pid_t pid = static_cast<pid_t>(std::atol(note.path().filename().c_str()));
    std::string started;
    std::ifstream(note.path()) >> started;
    // The test for a positive pid matters here, because kill treats 0 and negative numbers as
    // process groups.
    if (pid > 0 && StillRuns(pid, started)) {
      ::kill(pid, SIGTERM);
      running.emplace_back(pid, started);
    }
    fs::remove(note.path(), error);
  }
  // One deadline serves all the processes: with a grace of 500 ms, three stubborn ones take about
  // 500 ms together, not 1500.
  auto deadline = std::chrono::steady_clock::now() + grace;
  for (const auto& [pid, started] : running) {
    while (StillRuns(pid, started) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The start time is compared again, so a pid reused during the wait is not killed.
    if (StillRuns(pid, started)) ::kill(pid, SIGKILL);
  }
}

}  // namespace corv::device
