/*
 * Measures a running process through Linux's /proc and describes its files and threads as text.
 * SampleProcess reads memory, descriptors, threads and children several times and keeps the lowest
 * of each figure, so that a short rise does not count. ChildrenOf finds child processes by the
 * parent pid in each stat file and also supplies the count of programs. Processes may end at any
 * moment, so the reading helpers turn a failed read into an empty text or a zero.
 */
#include "soak/ProcessSample.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "base/UniqueResource.h"
#include "device/system/process/RunProgram.h"

namespace corv::soak {
namespace {

namespace fs = std::filesystem;

// With 20 ms after each read, a sample takes at least 100 ms.
constexpr int kReads = 5;

// A file of /proc/PID, empty when it cannot be read: a process may end between two
// reads, and a read of its files then fails (which a stream would throw for).
std::string ProcFile(pid_t pid, const std::string& name) {
  UniqueFd file(
      ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC));
  std::string content;
  if (!file) return content;
  char buffer[4096];
  // Reads until the end because /proc files do not report their real size. An error also ends the
  // loop, and what was read so far is returned.
  for (ssize_t got; (got = ::read(file.Get(), buffer, sizeof buffer)) > 0;)
    content.append(buffer, static_cast<std::size_t>(got));
  return content;
}

// The error_code overloads keep a vanished folder from throwing; the loop then ends with the count
// reached so far, 0 if the folder could not be opened.
long Entries(const fs::path& folder) {
  std::error_code error;
  long count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

long Pidfds(pid_t pid) {
  std::error_code error;
  long count = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    std::error_code unreadable;
    // The link's target tells the kind of descriptor. One closed since the listing gives an empty
    // path and adds 0.
    count += fs::read_symlink(it->path(), unreadable) == "anon_inode:[pidfd]";
  }
  return count;
}

// A figure in kB of /proc/PID/status, such as "VmRSS:"; 0 when it is not there.
long StatusKb(const std::string& status, const std::string& field) {
  // The newline in front ties the match to the start of a line. For "VmRSS:" the number starts 1 +
  // 6 characters after the match; stol skips the blanks and stops before " kB".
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
  // From "12 (a) b) S 7" this leaves " S 7", so the state is S and the parent 7.
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

std::string CommandLine(pid_t pid) {
  std::string line = ProcFile(pid, "cmdline");
  // The arguments are separated by NULs, which become spaces to make one readable line.
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

}  // namespace

// The minimum is taken figure by figure, so the result may join values of different moments: reads
// of 12 files with 3 threads and 10 files with 4 give 10 files and 3 threads.
ProcessSample SampleProcess(pid_t pid) {
  fs::path proc = "/proc/" + std::to_string(pid);
  ProcessSample least;
  for (int i = 0; i < kReads; ++i) {
    std::string status = ProcFile(pid, "status");
    // Counted once and used twice: reported on its own and taken off the number of open files, so
    // a pidfd is not counted in both.
    long pidfds = Pidfds(pid);
    ProcessSample now{.rssKb = StatusKb(status, "VmRSS:"),
                      .anonymousKb = StatusKb(status, "RssAnon:"),
                      .files = Entries(proc / "fd") - pidfds,
                      .threads = Entries(proc / "task"),
                      .programs = static_cast<long>(ChildrenOf(pid).size()),
                      .pidfds = pidfds};
    // The first read replaces the initial values, which would otherwise take part in the minimum.
    if (i == 0) least = now;
    least.rssKb = std::min(least.rssKb, now.rssKb);
    least.anonymousKb = std::min(least.anonymousKb, now.anonymousKb);
    least.files = std::min(least.files, now.files);
    least.threads = std::min(least.threads, now.threads);
    least.programs = std::min(least.programs, now.programs);
    least.pidfds = std::min(least.pidfds, now.pidfds);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return least;
}

// Groups open descriptors by target, largest group first. Digits become N, so "/tmp/a12" and
// "/tmp/a7" are both counted as "/tmp/aN"; sockets and pipes are grouped by their prefix alone.
std::string DescribeFiles(pid_t pid) {
  std::map<std::string, int> kinds;
  std::error_code error;
  fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
    std::error_code unreadable;
    std::string target = fs::read_symlink(it->path(), unreadable).string();
    target = std::regex_replace(target, std::regex("[0-9]+"), "N");
    ++kinds[target.rfind("socket:", 0) == 0 ? "socket"
            : target.rfind("pipe:", 0) == 0 ? "pipe"
                                            : target];
  }
  std::vector<std::pair<int, std::string>> counted;
  for (const auto& [kind, count] : kinds) counted.emplace_back(count, kind);
  // Sorting through reverse iterators gives descending order, and equal counts are ordered by
  // name, also descending.
  std::sort(counted.rbegin(), counted.rend());
  std::string described;
  for (const auto& [count, kind] : counted)
    described += "  " + std::to_string(count) + " " + kind + "\n";
  return described;
}

// Finds direct children, not grandchildren. A process that ends during the pass yields parent 0
// and so drops out.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Folders named by digits alone are processes; the other entries of /proc are passed over.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    pid_t candidate = static_cast<pid_t>(std::stol(name));
    if (ParentOf(candidate) == pid) children.push_back(candidate);
  }
  return children;
}

// Lists the threads of each process in pids, but adds stacks just for those also in stacked, and
// only where gdb is installed, since gdb halts a process while attached to it.
std::string DescribeProcesses(const std::vector<pid_t>& pids, const std::vector<pid_t>& stacked) {
  std::ostringstream out;
  bool withGdb = fs::exists("/usr/bin/gdb");
  for (pid_t pid : pids) {
    fs::path proc = "/proc/" + std::to_string(pid);
    out << "process " << pid << ": " << CommandLine(pid) << "\n";
    std::error_code error;
    for (fs::directory_iterator it(proc / "task", error), end; !error && it != end;
         it.increment(error)) {
      std::string comm = ProcFile(pid, "task/" + it->path().filename().string() + "/comm");
      // The kernel ends the thread's name with a newline, which would break the output line.
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      out << "  thread " << it->path().filename().string() << " (" << comm << ") waits in "
          << ProcFile(pid, "task/" + it->path().filename().string() + "/wchan") << "\n";
    }
    if (!withGdb || std::find(stacked.begin(), stacked.end(), pid) == stacked.end()) continue;
    // gdb may wait for a process that is stopped: it is given a time limit.
    auto stacks =
        device::RunProgram("/usr/bin/timeout", {"30", "/usr/bin/gdb", "-p", std::to_string(pid),
                                                "-batch", "-nx", "-ex", "thread apply all bt"});
    if (stacks) out << stacks->out;
  }
  return out.str();
}

}  // namespace corv::soak
