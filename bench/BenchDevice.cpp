/*
 * Runs a benchmark thread's message loop until a condition holds, and gives benchmarks their
 * common timing settings.
 */
#include "bench/BenchDevice.h"

namespace corv::bench {

void BenchDevice::PumpUntil(const std::function<bool()>& done) {
  MessageQueue& queue = device->Queues();
  while (!done()) {
    MSG message;
    // Zero means WM_QUIT and -1 an error; both end the wait with done() still false.
    if (queue.GetMessageW(&message, nullptr, 0, 0) <= 0) return;
    queue.DispatchMessageW(&message);
  }
}

benchmark::internal::Benchmark* Measured(benchmark::internal::Benchmark* benchmark,
                                         int repetitions) {
  return benchmark->UseRealTime()
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace corv::bench
