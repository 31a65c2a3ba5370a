#include "soak/ProcessSample.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "device/system/RunProgram.h"

namespace corv::soak {
namespace {

namespace fs = std::filesystem;

constexpr int kReads = 5;

std::string ProcFile(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long Entries(const fs::path& folder) {
  std::error_code error;
  long count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

// A figure in kB of /proc/PID/status, such as "VmRSS:"; 0 when it is not there.
long StatusKb(const std::string& status, const std::string& field) {
  std::size_t at = status.find("\n" + field);
  if (at == std::string::npos) return 0;
  return std::stol(status.substr(at + 1 + field.size()));
}

// The parent's pid from /proc/PID/stat, whose second field (the command) may hold
// spaces and parentheses: the fields after it follow the last ')'.
pid_t ParentOf(pid_t pid) {
  std::string stat = ProcFile(pid, "stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

std::string CommandLine(pid_t pid) {
  std::string line = ProcFile(pid, "cmdline");
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

}  // namespace

ProcessSample SampleProcess(pid_t pid) {
  fs::path proc = "/proc/" + std::to_string(pid);
  ProcessSample least;
  for (int i = 0; i < kReads; ++i) {
    std::string status = ProcFile(pid, "status");
    ProcessSample now{StatusKb(status, "VmRSS:"), StatusKb(status, "RssAnon:"),
                      Entries(proc / "fd"), Entries(proc / "task")};
    if (i == 0) least = now;
    least.rssKb = std::min(least.rssKb, now.rssKb);
    least.anonymousKb = std::min(least.anonymousKb, now.anonymousKb);
    least.files = std::min(least.files, now.files);
    least.threads = std::min(least.threads, now.threads);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return least;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    pid_t candidate = static_cast<pid_t>(std::stol(name));
    if (ParentOf(candidate) == pid) children.push_back(candidate);
  }
  return children;
}

std::string DescribeProcesses(const std::vector<pid_t>& pids) {
  std::ostringstream out;
  bool withGdb = fs::exists("/usr/bin/gdb");
  for (pid_t pid : pids) {
    fs::path proc = "/proc/" + std::to_string(pid);
    out << "process " << pid << ": " << CommandLine(pid) << "\n";
    std::error_code error;
    for (fs::directory_iterator it(proc / "task", error), end; !error && it != end;
         it.increment(error)) {
      std::string comm = ProcFile(pid, "task/" + it->path().filename().string() + "/comm");
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      out << "  thread " << it->path().filename().string() << " (" << comm << ") waits in "
          << ProcFile(pid, "task/" + it->path().filename().string() + "/wchan") << "\n";
    }
    if (!withGdb) continue;
    auto stacks = device::RunProgram(
        "/usr/bin/gdb", {"-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt"});
    if (stacks) out << stacks->out;
  }
  return out.str();
}

}  // namespace corv::soak
