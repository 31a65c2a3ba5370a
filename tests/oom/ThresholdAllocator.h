// ThresholdAllocator: makes the n-th allocation of the thread under test fail, as a
// machine out of memory would. This program replaces the global operator new and
// delete, and gives the XML library and the database engine allocators of their own,
// so that all of them count; only allocations made on the arming thread while a
// scope is armed are counted, so the sanitizer runtime and the device's other
// threads run undisturbed. What the device's own code allocates with operator new
// is not failed: it is the platform under the code under test, and it does not
// survive that (the JSON library of its journal allocates in its destructors); its
// database engine running out gives error codes, as a platform's calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace corv::test {

class ThresholdAllocator {
 public:
  // Lets `allowed` allocations of the code under test on this thread succeed, then
  // fails every later one (none for a negative number); and fails every allocation
  // of this thread of more than `largest` bytes, as a machine with little memory
  // left would.
  explicit ThresholdAllocator(long allowed, std::size_t largest = SIZE_MAX);
  ~ThresholdAllocator();
  ThresholdAllocator(const ThresholdAllocator&) = delete;
  ThresholdAllocator& operator=(const ThresholdAllocator&) = delete;

  // Whether an allocation was refused while armed.
  bool Refused() const;
  // The allocations made (and refused) while armed.
  long Made() const;
};

// One run of an operation under a threshold.
struct ArmedRun {
  long made = 0;
  bool refused = false;
};

// Runs operation with `allowed` allocations of this thread let through (negative:
// all of them).
ArmedRun RunArmed(long allowed, const std::function<void()>& operation);

// Runs attempt once with every allocation let through, to count them, then with
// each threshold of ThresholdsFor that count, then with higher thresholds until a run
// needs no refusal, and gives the number of runs that had an allocation refused.
// attempt prepares its case, runs it through RunArmed and checks what it left.
long RunAtEveryThreshold(const std::function<ArmedRun(long allowed)>& attempt);

// The thresholds to try for an operation that made `total` allocations: every one
// when they are few, else the first and last `edge` of them and a stride between,
// so that a run stays short and the start and end of the work are both covered.
std::vector<long> ThresholdsFor(long total, long edge = 300, long between = 200);

}  // namespace corv::test
