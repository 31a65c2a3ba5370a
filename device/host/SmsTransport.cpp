/*
 * Requests from other threads become jobs in one queue under the mutex, and a single worker thread
 * takes them off the front and answers through the job's promise. Deliver blocks its caller on the
 * matching future. The worker leaves the queue alone until handedOver is set, so requests that
 * gather during boot wait behind the kept-SMS job, which is pushed to the front. Start comes
 * first, then HandOverKept; Stop joins the worker and answers whatever is left.
 */
#include "device/host/SmsTransport.h"

#include <iostream>

#include "device/system/control/HostProtocol.h"
#include "device/system/files/Journal.h"
#include "device/system/messaging/SmsDelivery.h"
#include "text/Utf.h"

namespace corv::host {

using device::ControlMessage;
using device::FailureAnswer;

SmsTransport::SmsTransport(device::Device& device) : device(device) {}

SmsTransport::~SmsTransport() { Stop(); }

void SmsTransport::Start() {
  std::lock_guard lock(mutex);
  stopping = false;
  handedOver = false;
  thread = std::thread([this] { Run(); });
}

void SmsTransport::HandOverKept() {
  {
    std::lock_guard lock(mutex);
    // The thread is not joinable before Start or after Stop has joined it, so no job is queued
    // without a worker to take it.
    if (stopping || !thread.joinable()) return;
    QueueKept();
    handedOver = true;
  }
  queued.notify_all();
}

void SmsTransport::KeptSmsAdded() {
  {
    std::lock_guard lock(mutex);
    if (stopping || !handedOver) return;
    QueueKept();
  }
  queued.notify_all();
}

// The caller holds the mutex. The worker answers this job like any other, but nobody takes its
// future, so failures are told on std::cerr by Handle.
void SmsTransport::QueueKept() {
  Job job;
  job.kept = true;
  jobs.push_front(std::move(job));
}

void SmsTransport::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  queued.notify_all();
  // Joined without the mutex, because Run locks it again after the job in hand and would deadlock.
  // The joinable check lets the destructor call Stop a second time.
  if (thread.joinable()) thread.join();
  std::lock_guard lock(mutex);
  // A Deliver caller is still blocked on each of these promises. Dropping a job unanswered would
  // make its get() throw a broken promise instead of returning a refusal.
  for (Job& job : jobs)
    job.answer.set_value(FailureAnswer("the device is stopping", ERROR_NOT_READY));
  jobs.clear();
}

ControlMessage SmsTransport::Deliver(const ControlMessage& request) {
  device::host_protocol::SmsRequest sms = device::host_protocol::SmsRequestFrom(request);
  Job job{false, std::move(sms.from), std::move(sms.text), {}};
  // The future is taken before the job moves into the queue; from then on the worker owns the
  // promise.
  std::future<ControlMessage> answer = job.answer.get_future();
  {
    std::lock_guard lock(mutex);
    if (stopping || !thread.joinable()) {
      return FailureAnswer("the SMS transport is not running", ERROR_NOT_READY);
    }
    jobs.push_back(std::move(job));
  }
  queued.notify_all();
  return answer.get();
}

ControlMessage SmsTransport::Handle(device::SmsDelivery& delivery, const Job& job) {
  if (job.kept) {
    auto outcomes = delivery.DeliverKept();
    delivery.UnloadUnused(std::chrono::steady_clock::now(), kUnloadGrace);
    if (!outcomes) {
      std::cerr << "SMS transport: the kept SMS were not handed over: " << outcomes.ErrorMessage()
                << "\n";
      return FailureAnswer(outcomes.ErrorMessage(), ERROR_INVALID_DATA);
    }
    for (const device::SmsOutcome& outcome : *outcomes) {
      for (const std::string& note : outcome.notes) std::cerr << "SMS transport: " << note << "\n";
    }
    ControlMessage handed = device::Success();
    handed["handed"] = outcomes->size();
    return handed;
  }
  // Set up before the delivery, since the entries gathered here become the events of the answer.
  device::JournalCapture caused;
  auto outcome = delivery.Deliver(job.from, job.text);
  delivery.UnloadUnused(std::chrono::steady_clock::now(), kUnloadGrace);
  if (!outcome) return FailureAnswer(outcome.ErrorMessage(), ERROR_INVALID_DATA);
  device::host_protocol::SmsAnswer answer{.delivered = outcome->delivered,
                                          .deletedBy = outcome->deletedBy,
                                          .notes = outcome->notes,
                                          .events = ControlMessage::array()};
  for (const device::Journal::Fields& entry : caused.Entries()) {
    answer.events.push_back(ControlMessage::parse(entry.dump()));
  }
  return device::host_protocol::ToJson(answer);
}

void SmsTransport::Run() {
  device::SmsDelivery delivery(device);
  std::unique_lock lock(mutex);
  while (true) {
    // Waking now and then, the libraries unused for the grace period are unloaded.
    if (!queued.wait_for(lock, kUnloadGrace / 4,
                         [this] { return stopping || (handedOver && !jobs.empty()); })) {
      // The wait ends after 15 seconds (60 / 4) without work. The unload runs unlocked so that
      // Deliver can queue meanwhile.
      lock.unlock();
      delivery.UnloadUnused(std::chrono::steady_clock::now(), kUnloadGrace);
      lock.lock();
      continue;
    }
    // Tested before the queue, so jobs still waiting at a stop are left for Stop to refuse.
    if (stopping) return;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    job.answer.set_value(Handle(delivery, job));
    lock.lock();
  }
}

}  // namespace corv::host
