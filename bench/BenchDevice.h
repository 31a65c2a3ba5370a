// BenchDevice: a fresh device for one benchmark, with the service's parts, as the
// tests make it; and the medians that the benchmarks leave for the ratio table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "support/ServiceFixture.h"

namespace corv::bench {

class BenchDevice : public test::ServiceFixture {
 public:
  using test::ServiceFixture::AddMessage;
  using test::ServiceFixture::AddMessageWith;
  using test::ServiceFixture::device;
  using test::ServiceFixture::Folder;
  using test::ServiceFixture::OpenStore;
  using test::ServiceFixture::Records;
  using test::ServiceFixture::SetSetting;
  using test::ServiceFixture::temp;
  using test::ServiceFixture::Watcher;
  // Pumps this thread's queue, waiting for each message, until done() holds.
  void PumpUntil(const std::function<bool()>& done);

 private:
  void TestBody() override {}
};

// The standard settings of a benchmark: real time, medians of a few repetitions.
benchmark::internal::Benchmark* Measured(benchmark::internal::Benchmark* benchmark,
                                         int repetitions = 5);

// Drops the devices that benchmarks keep from one run to the next; a benchmark on
// a device of its own calls it first, as a process is bound to one device at a time.
void ReleaseKeptDevices();

}  // namespace corv::bench
