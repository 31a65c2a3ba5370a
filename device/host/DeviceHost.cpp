#include "device/host/DeviceHost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "base/SystemNames.h"
#include "device/host/ControlServer.h"
#include "device/host/HostScheduler.h"
#include "device/host/HostServiceManager.h"
#include "device/system/DeviceKernel.h"
#include "device/system/DeviceScheduler.h"
#include "text/Utf.h"

namespace corv::host {

using device::ControlMessage;
using device::FailureAnswer;

namespace {

UniqueFd LockHost(const device::DeviceRoot& root) {
  UniqueFd lock(::open(root.HostLockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock && ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) lock.Reset();
  return lock;
}

void ClearFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

DeviceHost::DeviceHost(device::DeviceRoot root) : root(std::move(root)) {}

DeviceHost::~DeviceHost() { Shutdown(); }

bool DeviceHost::IsRunning(const device::DeviceRoot& root) {
  UniqueFd probe(::open(root.HostLockFile().c_str(), O_RDWR | O_CLOEXEC));
  if (!probe) return false;
  return ::flock(probe.Get(), LOCK_EX | LOCK_NB) != 0;
}

Result<void> DeviceHost::Boot() {
  hostLock = LockHost(root);
  if (!hostLock) return Error{"the device at " + root.Root().string() + " is running already"};
  ClearFolder(root.RunDir());
  device = &device::BindThisDevice(root.Root(), "corvdevice");

  device::DeviceKernel& kernel = device->Kernel();
  shellReady = kernel.CreateEventW(nullptr, TRUE, FALSE, names::kShellReadyEvent);
  if (shellReady != nullptr) kernel.SetEvent(shellReady);

  services = std::make_unique<HostServiceManager>(*device);
  scheduler = std::make_unique<HostScheduler>(*device);
  control = std::make_unique<ControlServer>(root, *this);
  device->Host().SetLocalHandler(this);
  if (auto started = control->Start(); !started) return started;
  services->Boot();
  scheduler->Start();
  std::ofstream(root.RunDir() / "host.pid") << ::getpid() << "\n";
  return {};
}

void DeviceHost::Shutdown() {
  if (control) control->Stop();
  if (scheduler) scheduler->Stop();
  if (services) services->StopAll();
  if (device != nullptr) {
    device->Host().SetLocalHandler(nullptr);
    if (shellReady != nullptr) device->Kernel().CloseHandle(shellReady);
    shellReady = nullptr;
  }
  control.reset();
  scheduler.reset();
  services.reset();
  std::error_code ignored;
  std::filesystem::remove(device::ControlSocketPath(root), ignored);
  hostLock.Reset();
}

Result<void> DeviceHost::Run(std::optional<int> readyFd) {
  // Every thread the host starts inherits these blocked, so that the stop signals
  // reach only the wait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  auto booted = Boot();
  if (readyFd) {
    std::string word = booted ? "ready\n" : "failed: " + booted.ErrorMessage() + "\n";
    [[maybe_unused]] ssize_t n = ::write(*readyFd, word.data(), word.size());
    ::close(*readyFd);
  }
  if (!booted) {
    Shutdown();
    return booted;
  }
  int received = 0;
  while (sigwait(&stopSignals, &received) != 0) {
  }
  Shutdown();
  return {};
}

ControlMessage DeviceHost::HandleRequest(const ControlMessage& request) {
  std::string op = request.value("op", std::string());
  auto text = [&](const char* field) { return ToUtf16(request.value(field, std::string())); };
  if (op == "activate-service") return services->Activate(text("service"));
  if (op == "service-handle") return services->ServiceHandle(text("device"));
  if (op == "deregister-service") return services->Deregister(request.value("handle", std::uint64_t{0}));
  if (op == "poke") {
    std::string topic = request.value("topic", std::string());
    if (topic == "schedule" || topic == "clock") scheduler->Wake();
    return ControlMessage{{"ok", true}};
  }
  if (op == "status") {
    ControlMessage answer{{"ok", true}, {"pid", ::getpid()}, {"services", services->Describe()}};
    return answer;
  }
  if (op == "stop") {
    ::kill(::getpid(), SIGTERM);
    return ControlMessage{{"ok", true}};
  }
  return FailureAnswer("unknown request \"" + op + "\"", ERROR_NOT_SUPPORTED);
}

}  // namespace corv::host
