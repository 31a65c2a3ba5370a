#include "device/host/MailTransport.h"

#include <chrono>
#include <iostream>

#include "device/system/MailSyncQueue.h"
#include "device/system/messaging/MailSendReceive.h"
#include "text/Utf.h"

namespace corv::host {
namespace {

constexpr auto kLookAgain = std::chrono::seconds(60);

}  // namespace

MailTransport::MailTransport(device::Device& device)
    : device(device), worker([this] {
        RunPending();
        return std::chrono::milliseconds(kLookAgain);
      }) {}

MailTransport::~MailTransport() { Stop(); }

void MailTransport::Start() { worker.Start(); }

void MailTransport::Stop() { worker.Stop(); }

void MailTransport::Wake() { worker.Wake(); }

void MailTransport::RunPending() {
  device::MailSendReceive sendReceive(device);
  while (true) {
    if (worker.Stopping()) return;
    auto oldest = device.SyncQueue().Oldest();
    if (!oldest) {
      std::cerr << "mail transport: " << oldest.ErrorMessage() << "\n";
      return;
    }
    if (!*oldest) return;
    const device::MailSyncRequest& request = **oldest;
    auto notes = sendReceive.Run(request.account);
    if (!notes) {
      std::cerr << "mail transport: send/receive of \"" << ToUtf8(request.account)
                << "\" not run: " << notes.ErrorMessage() << "\n";
    } else {
      for (const std::string& note : *notes) {
        std::cerr << "mail transport: " << ToUtf8(request.account) << ": " << note << "\n";
      }
    }
    if (auto removed = device.SyncQueue().Remove(request.id); !removed) {
      std::cerr << "mail transport: " << removed.ErrorMessage() << "\n";
      return;
    }
  }
}

}  // namespace corv::host
