#include "soak/IgnoringUser.h"

#include <chrono>
#include <optional>

#include "support/Corvdevice.h"
#include "support/DumpView.h"

namespace corv::soak {
namespace {

using namespace std::chrono_literals;

constexpr const char* kViewerTitle = "Corvane Notification";

// The viewer's window, while there is one.
std::optional<test::DumpView> ViewerScreen(const test::TempDevice& device) {
  test::ProgramRun screen = test::Corvdevice(device, {"screen", "--title", kViewerTitle});
  if (screen.exitCode != 0) return std::nullopt;
  return test::ParseDump(screen.out);
}

// A key may reach no viewer: the one shown may just have closed.
void Press(const test::TempDevice& device, std::initializer_list<std::string> keys) {
  std::vector<std::string> arguments = {"key"};
  arguments.insert(arguments.end(), keys);
  test::Corvdevice(device, arguments);
}

constexpr auto kIgnoreAllLimit = 60s;

// "Ignore all" from the pop-up, or "Ignore" for the last one, until the viewer is
// gone.
bool IgnoreAllPending(const test::TempDevice& device) {
  auto deadline = std::chrono::steady_clock::now() + kIgnoreAllLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<test::DumpView> viewer = ViewerScreen(device);
    if (!viewer) return true;
    if (viewer->menus.empty()) {
      Press(device, {"soft1"});
    } else {
      Press(device, {"down", "action"});
    }
  }
  return false;
}

enum Answer { kNone, kDone, kFailed };

}  // namespace

IgnoringUser::IgnoringUser(const test::TempDevice& device)
    : device(device), thread([this](const std::stop_token& stop) { Run(stop); }) {}

IgnoringUser::~IgnoringUser() {
  thread.request_stop();
  thread.join();
}

bool IgnoringUser::IgnoreAll() {
  ignoreAllAnswer = kNone;
  ignoreAllAsked = true;
  ignoreAllAnswer.wait(kNone);
  return ignoreAllAnswer == kDone;
}

void IgnoringUser::Run(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    if (ignoreAllAsked.exchange(false)) {
      ignoreAllAnswer = IgnoreAllPending(device) ? kDone : kFailed;
      ignoreAllAnswer.notify_all();
      continue;
    }
    std::optional<test::DumpView> viewer = ViewerScreen(device);
    if (!viewer) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    if (viewer->menus.empty()) {
      // With one pending the key is "Ignore"; with more it opens the pop-up.
      Press(device, {"soft1"});
    } else {
      Press(device, {"action"});  // "Ignore", the pop-up's first item
      ++ignored;
    }
  }
}

}  // namespace corv::soak
