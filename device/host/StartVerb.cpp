// `start` and `stop`: running the device; `status` follows them.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "base/UniqueResource.h"
#include "device/host/DeviceHost.h"
#include "device/host/Verb.h"
#include "device/system/control/HostProtocol.h"
#include "device/system/process/Spawn.h"

namespace corv::host {
namespace {

constexpr auto kBootLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(60);

// Starts `corvdevice start --foreground` in a session of its own and waits for it
// to report that the device has booted.
void StartInBackground(const device::DeviceRoot& root) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw VerbFailure{"cannot create a pipe"};
  // Owned from here on, so both ends are closed when a later step throws. O_CLOEXEC keeps the
  // original descriptors out of the program started below.
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  // The running executable itself, found without regard to PATH or the working directory.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string rootText = root.Root().string();
  std::string log = root.HostLogFile().string();
  std::vector<std::string> arguments = {"corvdevice",   "--device",   rootText, "start",
                                        "--foreground", "--ready-fd", "3"};
  device::SpawnPlan plan{.program = self, .arguments = arguments, .newSession = true};
  plan.files = {{0, "/dev/null", O_RDONLY}, {1, log, O_WRONLY | O_CREAT | O_APPEND, 0644}};
  // Standard error joins standard output in the log, and the write end becomes descriptor 3, the
  // number given with --ready-fd above. The two must be changed together.
  plan.duplicates = {{1, 2}, {writeEnd.Get(), 3}};
  bool failed = device::Spawn(plan).error != 0;
  // This process must give up its own write end before reading. Otherwise a host that dies without
  // reporting would leave the pipe open, and the loop would wait out the whole limit instead of
  // seeing end of file.
  writeEnd.Reset();
  if (failed) throw VerbFailure{"cannot start the device host"};

  std::string report;
  auto deadline = std::chrono::steady_clock::now() + kBootLimit;
  while (report.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{readEnd.Get(), POLLIN, 0};
    // A wait of 200 ms at most, so that the deadline is tested again even when nothing arrives; an
    // interrupted poll also goes round again.
    if (::poll(&waiting, 1, 200) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(readEnd.Get(), buffer, sizeof(buffer));
    // End of file or a read error: no more will come, and what has arrived so far is judged below.
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  constexpr std::string_view kFailed = "failed: ";
  if (report.rfind(kFailed, 0) == 0) {
    // The host said why: that line is the whole story.
    throw VerbFailure{report.substr(kFailed.size(), report.find('\n') - kFailed.size())};
  }
  // An empty report means that the limit passed or the host ended in silence; any other text is
  // quoted up to its first newline.
  if (report.rfind("ready", 0) != 0) {
    std::string reason = report.empty() ? "it did not report" : report.substr(0, report.find('\n'));
    throw VerbFailure{"the device did not start (" + reason + "); see " + log};
  }
}

// Polls IsRunning rather than trusting the answer to the stop request, so that `stop` returns once
// the host is really gone.
void WaitUntilStopped(const device::DeviceRoot& root) {
  auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  while (DeviceHost::IsRunning(root)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw VerbFailure{"the device did not stop within a minute; see " +
                        root.HostLogFile().string()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void AddStartVerbs(CLI::App& app, VerbContext& context) {
  auto* start = app.add_subcommand("start", "boot the device and keep it running");
  auto* foreground = start->add_flag("--foreground")
                         ->description("stay attached instead of running in the background");
  // The empty group hides the option from the help: it is meant for StartInBackground.
  auto* readyFd =
      start->add_option("--ready-fd", "descriptor on which to report the boot")->group("");
  start->callback([&context, foreground, readyFd] {
    device::DeviceRoot root = context.RequireDevice();
    if (foreground->count() == 0) {
      if (DeviceHost::IsRunning(root)) {
        std::cout << "the device at " << root.Root().string() << " is running already\n";
        return;
      }
      StartInBackground(root);
      std::cout << "device started: " << root.Root().string() << "\n";
      return;
    }
    // Stays empty when a user runs --foreground by hand, as there is then no pipe to report on.
    std::optional<int> fd;
    if (readyFd->count() > 0) fd = readyFd->as<int>();
    DeviceHost host(root);
    if (auto ran = host.Run(fd); !ran) throw VerbFailure{ran.ErrorMessage()};
  });

  auto* stop = app.add_subcommand("stop", "stop the running device");
  stop->callback([&context] {
    device::DeviceRoot root = context.RequireDevice();
    if (!DeviceHost::IsRunning(root)) {
      std::cout << "the device at " << root.Root().string() << " is not running\n";
      return;
    }
    auto answer = device::SendControlRequest(
        root, device::host_protocol::ToJson(
                  device::host_protocol::HostCommand{device::host_protocol::kStop}));
    // The host may go down before its answer arrives, so a missing answer counts as a failure only
    // while the device still runs.
    if (!answer && DeviceHost::IsRunning(root)) throw VerbFailure{answer.ErrorMessage()};
    WaitUntilStopped(root);
    std::cout << "device stopped\n";
  });

  AddStatusVerb(app, context);
}

}  // namespace corv::host
