/*
 * Publishes this process's top-level windows as a JSON entry and reads back the entries of the
 * processes that run. Open takes the exclusive lock, the registration keeps it until it is
 * destroyed, and Write replaces the entry in between. On the reading side ReadWindowRegistry finds
 * entries by file name, and ReadRegisteredProcess tests the lock, parses the entry and drops what
 * has ended since it was written. Entry, lock and socket share the process number as file name,
 * and the upper 32 bits of a window handle are read as the same number.
 */
#include "device/system/peers/WindowRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "device/system/kernel/RunFile.h"
#include "text/Utf.h"

namespace corv::device {
namespace {

std::filesystem::path EntryFile(const DeviceRoot& root, pid_t process) {
  return WindowRegistryFolder(root) / (std::to_string(process) + ".json");
}

std::filesystem::path LockFile(const DeviceRoot& root, pid_t process) {
  return WindowRegistryFolder(root) / (std::to_string(process) + ".lock");
}

std::uint64_t HandleValue(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
HWND HandleOf(std::uint64_t value) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

// A process runs while it holds its lock: a shared lock that can be taken at once
// means that nobody holds it any longer.
bool ProcessRuns(const DeviceRoot& root, pid_t process) {
  // No lock file means no running process. Any shared lock taken by the test goes with this
  // descriptor on return.
  UniqueFd lock(::open(LockFile(root, process).c_str(), O_RDONLY | O_CLOEXEC));
  if (!lock) return false;
  if (::flock(lock.Get(), LOCK_SH | LOCK_NB) == 0) return false;
  // Only EWOULDBLOCK proves a holder; any other failure counts as not running.
  return errno == EWOULDBLOCK;
}

// The thread number must be the kernel's, as /proc lists it under task; an unreadable folder
// counts as an ended thread.
bool ThreadRuns(pid_t process, DWORD thread) {
  std::error_code ignored;
  return std::filesystem::exists(
      "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread), ignored);
}

// Parses without throwing on bad syntax, but at() and get() throw on a missing or mistyped field,
// so one bad window discards the whole entry. Only name, foreground and activatable may be absent.
std::optional<RegisteredProcess> ParseEntry(const std::string& text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    RegisteredProcess entry;
    entry.process = json.at("process").get<pid_t>();
    entry.name = json.value("name", "");
    entry.order = json.at("order").get<std::uint64_t>();
    entry.foreground = HandleOf(json.value("foreground", std::uint64_t{0}));
    for (const auto& each : json.at("windows")) {
      TopLevelWindow window;
      window.window = HandleOf(each.at("window").get<std::uint64_t>());
      window.thread = each.at("thread").get<DWORD>();
      window.className = ToUtf16(each.at("class").get<std::string>());
      window.title = ToUtf16(each.at("title").get<std::string>());
      window.shown = each.at("shown").get<bool>();
      window.activatable = each.value("activatable", true);
      entry.windows.push_back(std::move(window));
    }
    return entry;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string Serialise(const RegisteredProcess& entry) {
  nlohmann::json windows = nlohmann::json::array();
  for (const TopLevelWindow& window : entry.windows) {
    windows.push_back({{"window", HandleValue(window.window)},
                       {"thread", window.thread},
                       {"class", ToUtf8(window.className)},
                       {"title", ToUtf8(window.title)},
                       {"shown", window.shown},
                       {"activatable", window.activatable}});
  }
  nlohmann::json json{{"process", entry.process},
                      {"name", entry.name},
                      {"order", entry.order},
                      {"foreground", HandleValue(entry.foreground)},
                      {"windows", std::move(windows)}};
  // Names and titles may hold invalid UTF-8; the replace handler substitutes such bytes, where the
  // default handler would throw.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What of an entry still stands: the windows of running threads, and the foreground
// window while it is one of them and shown.
void DropEnded(RegisteredProcess& entry) {
  std::erase_if(entry.windows, [&](const TopLevelWindow& window) {
    return ProcessOfWindow(window.window) != entry.process ||
           !ThreadRuns(entry.process, window.thread);
  });
  // Searched after the erase, so a window that was just dropped cannot stay the foreground window.
  auto foreground =
      std::find_if(entry.windows.begin(), entry.windows.end(), [&](const TopLevelWindow& window) {
        return window.window == entry.foreground && window.shown;
      });
  if (foreground == entry.windows.end()) entry.foreground = nullptr;
}

}  // namespace

std::filesystem::path WindowRegistryFolder(const DeviceRoot& root) {
  return root.RunDir() / "windows";
}

std::filesystem::path WindowSocketPath(const DeviceRoot& root, pid_t process) {
  return WindowRegistryFolder(root) / (std::to_string(process) + ".sock");
}

// Handle 0x000004D200000007 gives 0x4D2, process 1234; a null handle gives 0, which matches no
// registered process.
pid_t ProcessOfWindow(HWND window) { return static_cast<pid_t>(HandleValue(window) >> 32); }

// The steady clock counts alike for the processes of one machine, so their orders can be compared.
// The static only keeps the calls within this process strictly rising.
std::uint64_t NextForegroundOrder() {
  static std::atomic<std::uint64_t> last{0};
  auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
  std::uint64_t previous = last.load();
  std::uint64_t next = 0;
  do {
    // With last at 500 and the clock at 500 or 480 the result is 501; with the clock at 900 it is
    // 900. A failed exchange reloads previous, so the maximum must be taken again in each round.
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

std::optional<RegisteredProcess> ReadRegisteredProcess(const DeviceRoot& root, pid_t process) {
  if (process <= 0 || !ProcessRuns(root, process)) return std::nullopt;
  std::ifstream in(EntryFile(root, process));
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::optional<RegisteredProcess> entry = ParseEntry(text.str());
  // An entry that names another process than its file does is refused, since its windows would be
  // checked against the wrong threads.
  if (!entry || entry->process != process) return std::nullopt;
  DropEnded(*entry);
  return entry;
}

std::vector<RegisteredProcess> ReadWindowRegistry(const DeviceRoot& root) {
  std::vector<RegisteredProcess> processes;
  std::error_code error;
  // A folder that cannot be opened, such as one not made yet, gives an empty result through error.
  for (const auto& file : std::filesystem::directory_iterator(WindowRegistryFolder(root), error)) {
    // Passes over the locks, the sockets and a half-written PID.json.new, whose extension is .new.
    if (file.path().extension() != ".json") continue;
    pid_t process = 0;
    std::string stem = file.path().stem().string();
    auto [end, failed] = std::from_chars(stem.data(), stem.data() + stem.size(), process);
    // The whole stem must be a number: for "12a" the conversion stops at the "a" and the file is
    // skipped.
    if (failed != std::errc() || end != stem.data() + stem.size()) continue;
    if (std::optional<RegisteredProcess> entry = ReadRegisteredProcess(root, process)) {
      processes.push_back(std::move(*entry));
    }
  }
  std::sort(
      processes.begin(), processes.end(),
      [](const RegisteredProcess& a, const RegisteredProcess& b) { return a.order > b.order; });
  return processes;
}

// The lock is tried without waiting, so a second registration in the same process fails at once:
// its own open of the file conflicts with the first one's lock.
Result<std::unique_ptr<WindowRegistration>> WindowRegistration::Open(const DeviceRoot& root) {
  Result<UniqueFd> lock = OpenRunFile(LockFile(root, ::getpid()));
  if (!lock) return Error{lock.ErrorMessage()};
  // Another window system of this process holds the entry already.
  if (!Flock(lock->Get(), LOCK_EX | LOCK_NB)) {
    return Error{"the windows of process " + std::to_string(::getpid()) +
                 " are registered already"};
  }
  return std::unique_ptr<WindowRegistration>(new WindowRegistration(root, std::move(*lock)));
}

WindowRegistration::WindowRegistration(DeviceRoot root, UniqueFd lock)
    : root(std::move(root)), lock(std::move(lock)) {}

// Both files go while the lock is still held, since the lock member is destroyed only after this
// body.
WindowRegistration::~WindowRegistration() {
  std::error_code ignored;
  std::filesystem::remove(EntryFile(root, ::getpid()), ignored);
  std::filesystem::remove(LockFile(root, ::getpid()), ignored);
}

// The entry's process must be this one, as the file is named by getpid() and readers refuse a
// mismatch. Calls must not overlap, because they share the temporary file and written.
void WindowRegistration::Write(const RegisteredProcess& entry) {
  std::string text = Serialise(entry);
  if (text == written) return;
  std::filesystem::path file = EntryFile(root, ::getpid());
  std::filesystem::path next = file;
  // The temporary file lies beside the entry, so the rename stays within one file system and
  // replaces the entry in one step.
  next += ".new";
  {
    // Close-on-exec, as every file of run/: a program started meanwhile must not
    // hold it.
    UniqueFd out(::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) return;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(out.Get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // On failure the previous entry stays in place and written is unchanged, so the next call
      // tries again even with the same content.
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  std::error_code error;
  std::filesystem::rename(next, file, error);
  // Remembered only once the rename worked; set earlier, a failed update would be taken for
  // written and never repeated.
  if (!error) written = std::move(text);
}

}  // namespace corv::device
