#include "device/host/DeviceHost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "base/SystemNames.h"
#include "device/host/HostScheduler.h"
#include "device/host/HostServiceManager.h"
#include "device/host/MailTransport.h"
#include "device/host/SmsTransport.h"
#include "device/system/BootCheck.h"
#include "device/system/control/ControlServer.h"
#include "device/system/control/HostProtocol.h"
#include "device/system/kernel/DeviceKernel.h"
#include "device/system/process/DeviceProcesses.h"
#include "device/system/services/DeviceScheduler.h"
#include "text/Utf.h"

namespace corv::host {

using device::ControlMessage;
using device::FailureAnswer;
namespace protocol = device::host_protocol;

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
  // Checked before the boot changes anything: a device that cannot open its files
  // stays as it is, for its user to mend or replace.
  if (auto files = device::CheckFilesForBoot(root); !files) {
    return Error{"the device cannot boot: " + files.ErrorMessage()};
  }
  // Programs left running by a device that went down without stopping end now.
  device::EndDeviceProcesses(root);
  ClearFolder(root.RunDir());
  device = &device::BindThisDevice(root.Root(), "corvdevice");

  device::DeviceKernel& kernel = device->Kernel();
  shellReady =
      OwnHandle(kernel, kernel.CreateEventW(nullptr, TRUE, FALSE, names::kShellReadyEvent));
  if (shellReady) kernel.SetEvent(shellReady.Get());

  services = std::make_unique<HostServiceManager>(*device);
  scheduler = std::make_unique<HostScheduler>(*device);
  sms = std::make_unique<SmsTransport>(*device);
  mail = std::make_unique<MailTransport>(*device);
  control = std::make_unique<device::ControlServer>(device::ControlSocketPath(root), *this,
                                                    &device->GetJournal());
  AddOwnRequestHandlers();
  device->Host().SetLocalHandler(this);
  if (auto started = control->Start(); !started) return started;
  sms->Start();
  services->Boot();
  ServicesStarted();
  scheduler->Start();
  std::ofstream(root.RunDir() / "host.pid") << ::getpid() << "\n";
  return {};
}

void DeviceHost::HandOverKeptSms() { sms->HandOverKept(); }

void DeviceHost::Restart() {
  // The device goes down and comes up again: its services stop and start again by
  // their registration. The control socket, the shell and the schedule stay.
  device->GetJournal().Write("Restart");
  // Send/receive requests made meanwhile wait for the services, as at boot.
  mail->Stop();
  services->StopAll();
  device::EndDeviceProcesses(root);
  services->Boot();
  ServicesStarted();
}

void DeviceHost::ServicesStarted() {
  // The send/receive requests made while the device was down run now, so that the
  // service's watchers see the mail they bring; so do the SMS that came meanwhile.
  mail->Start();
  HandOverKeptSms();
}

void DeviceHost::Shutdown() {
  if (control) control->Stop();
  if (scheduler) scheduler->Stop();
  if (services) services->StopAll();
  // The device's programs end with it, as they do when the phone goes down.
  if (device != nullptr) device::EndDeviceProcesses(root);
  if (mail) mail->Stop();
  if (sms) sms->Stop();
  if (device != nullptr) {
    device->Host().SetLocalHandler(nullptr);
    // The handle's owner calls the device's kernel, which goes with the binding below.
    shellReady.Reset();
  }
  control.reset();
  mail.reset();
  sms.reset();
  scheduler.reset();
  services.reset();
  std::error_code ignored;
  std::filesystem::remove(device::ControlSocketPath(root), ignored);
  // The lock goes last, once the device's databases are closed: whoever waits for the
  // stop may then copy or remove the device's folder while nothing of it is open.
  if (device != nullptr) {
    device = nullptr;
    device::UnbindThisDevice();
  }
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
  sigaddset(&stopSignals, SIGUSR1);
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
  while (true) {
    if (sigwait(&stopSignals, &received) != 0) continue;
    if (received != SIGUSR1) break;
    Restart();
  }
  Shutdown();
  return {};
}

void DeviceHost::AddPokeListener(std::string_view topic, std::function<void()> listener) {
  pokeListeners.emplace(topic, std::move(listener));
}

void DeviceHost::AddRequestHandler(std::string_view op, RequestHandler handler) {
  handlers[std::string(op)] = std::move(handler);
}

ControlMessage DeviceHost::HandleRequest(const ControlMessage& request) {
  std::string op = protocol::OperationOf(request);
  auto handler = handlers.find(op);
  if (handler == handlers.end()) {
    return FailureAnswer("unknown request \"" + op + "\"", ERROR_NOT_SUPPORTED);
  }
  return handler->second(request);
}

void DeviceHost::AddOwnRequestHandlers() {
  AddRequestHandler(protocol::kActivateService, [this](const ControlMessage& request) {
    return services->Activate(protocol::ActivateServiceRequestFrom(request).service);
  });
  AddRequestHandler(protocol::kServiceHandle, [this](const ControlMessage& request) {
    return services->ServiceHandle(protocol::ServiceHandleRequestFrom(request).device);
  });
  AddRequestHandler(protocol::kDeregisterService, [this](const ControlMessage& request) {
    return services->Deregister(protocol::DeregisterServiceRequestFrom(request).handle);
  });
  AddRequestHandler(protocol::kPoke, [this](const ControlMessage& request) {
    auto [first, last] = pokeListeners.equal_range(protocol::PokeTopicOf(request));
    for (auto listener = first; listener != last; ++listener) listener->second();
    return device::Success();
  });
  AddPokeListener(protocol::kScheduleTopic, [this] { scheduler->Wake(); });
  AddPokeListener(protocol::kClockTopic, [this] { scheduler->Wake(); });
  AddPokeListener(protocol::kMailTopic, [this] { mail->Wake(); });
  AddPokeListener(protocol::kSmsTopic, [this] { sms->KeptSmsAdded(); });
  AddRequestHandler(protocol::kSms,
                    [this](const ControlMessage& request) { return sms->Deliver(request); });
  AddRequestHandler(protocol::kStatus, [this](const ControlMessage&) {
    return protocol::ToJson(protocol::StatusAnswer{::getpid(), services->Describe()});
  });
  AddRequestHandler(protocol::kRestart, [](const ControlMessage&) {
    ::kill(::getpid(), SIGUSR1);
    return device::Success();
  });
  AddRequestHandler(protocol::kStop, [](const ControlMessage&) {
    ::kill(::getpid(), SIGTERM);
    return device::Success();
  });
}

}  // namespace corv::host
