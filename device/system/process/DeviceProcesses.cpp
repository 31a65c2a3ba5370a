/*
 * Keeps one note for each started program, a file named by its process number that holds the start
 * time and the device path, and finds the programs again through these notes. RunningProcessOf
 * accepts a note only while /proc still gives the same start time, both for listing and for
 * ending. WaitForDeviceProcesses repeats that check as it polls. All state lies in the folder, so
 * any process with the same device root can list or end the programs.
 */
#include "device/system/process/DeviceProcesses.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <optional>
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
  // Skips the parenthesis and the space: in "77 (my app) S 1 ..." reading begins at "S", which is
  // field 3, hence the count from 3.
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3 && field == "Z") return {};
    if (number == 22) return field;
  }
  return {};
}

bool StillRuns(pid_t pid, const std::string& started) {
  // Without the test for empty, a note without a start time would match a process that is gone, as
  // both strings would be empty.
  return !started.empty() && StartTimeOf(pid) == started;
}

// The process of a note, if it still runs.
std::optional<DeviceProcess> RunningProcessOf(const fs::path& note) {
  // A file name that is no number gives 0 and is refused below.
  pid_t pid = static_cast<pid_t>(std::atol(note.filename().c_str()));
  std::ifstream in(note);
  std::string started;
  std::string devicePath;
  std::getline(in, started);
  std::getline(in, devicePath);
  if (pid <= 0 || !StillRuns(pid, started)) return std::nullopt;
  std::error_code unreadable;
  // If the link cannot be read, program stays empty and the process still counts as running.
  fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unreadable);
  return DeviceProcess{pid, started, program, ToUtf16(devicePath)};
}

}  // namespace

// Call it while the process still exists: for one that has ended, the start time is empty and the
// note never counts as running. An older note under the same number is overwritten.
void NoteDeviceProcess(const DeviceRoot& root, pid_t pid, const std::u16string& devicePath) {
  std::error_code ignored;
  fs::create_directories(NotesFolder(root), ignored);
  std::ofstream(NotesFolder(root) / std::to_string(pid)) << StartTimeOf(pid) << "\n"
                                                         << ToUtf8(devicePath) << "\n";
}

std::vector<DeviceProcess> RunningDeviceProcesses(const DeviceRoot& root) {
  std::vector<DeviceProcess> running;
  std::error_code error;
  for (const auto& note : fs::directory_iterator(NotesFolder(root), error)) {
    if (auto process = RunningProcessOf(note.path())) running.push_back(std::move(*process));
  }
  std::sort(running.begin(), running.end(),
            [](const DeviceProcess& a, const DeviceProcess& b) { return a.pid < b.pid; });
  return running;
}

std::vector<DeviceProcess> WaitForDeviceProcesses(std::vector<DeviceProcess> processes,
                                                  std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto ended = [](const DeviceProcess& process) {
    return !StillRuns(process.pid, process.started);
  };
  while (true) {
    std::erase_if(processes, ended);
    // Checked after the erase, so a process that ended during the last sleep is not reported. A
    // limit of 0 checks once and returns.
    if (processes.empty() || std::chrono::steady_clock::now() >= deadline) return processes;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void EndDeviceProcesses(const DeviceRoot& root, std::chrono::milliseconds grace) {
  std::vector<DeviceProcess> running;
  std::error_code error;
  for (const auto& note : fs::directory_iterator(NotesFolder(root), error)) {
    if (auto process = RunningProcessOf(note.path())) {
      ::kill(process->pid, SIGTERM);
      running.push_back(std::move(*process));
    }
    // Every note goes, also that of a program still ending; running already holds the number and
    // start time that the wait needs.
    fs::remove(note.path(), error);
  }
  // Only processes whose start time still matched at the last check are killed, so a number reused
  // during the grace period is left alone.
  for (const DeviceProcess& process : WaitForDeviceProcesses(std::move(running), grace)) {
    ::kill(process.pid, SIGKILL);
  }
}

}  // namespace corv::device
