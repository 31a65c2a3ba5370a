#include "ThresholdAllocator.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sqlite3.h>
#include <unwind.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <pugixml.hpp>
#include <string_view>

// The arming run's code, in a section of its own, so that a walk of the stack
// knows where the code under test begins.
#define CORV_ARMING_CODE __attribute__((section("corv_threshold_arm"), noinline))
extern "C" const char __start_corv_threshold_arm[];
extern "C" const char __stop_corv_threshold_arm[];

namespace corv::test {
namespace {

// The code of the device's library, as loaded.
struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool Holds(std::uintptr_t pc) const { return begin <= pc && pc < end; }
};

const std::vector<CodeRange>& DeviceCode() {
  static const std::vector<CodeRange> code = [] {
    std::vector<CodeRange> found;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          auto& into = *static_cast<std::vector<CodeRange>*>(data);
          std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
          if (!name.ends_with("/libcorvsystem.so")) return 0;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
            std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            into.push_back({begin, begin + segment.p_memsz});
          }
          return 0;
        },
        &found);
    return found;
  }();
  return code;
}

// Whether the device's library is on the stack between the allocation and the
// arming run: what the device allocates for itself, inline library code included
// (whichever module's copy of it runs), belongs to the platform.
bool DeviceAllocates() {
  struct Walk {
    const std::vector<CodeRange>& code;
    bool device = false;
  } walk{DeviceCode()};
  _Unwind_Backtrace(
      [](_Unwind_Context* context, void* data) {
        auto& state = *static_cast<Walk*>(data);
        auto pc = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
        if (reinterpret_cast<std::uintptr_t>(__start_corv_threshold_arm) <= pc &&
            pc < reinterpret_cast<std::uintptr_t>(__stop_corv_threshold_arm)) {
          return _URC_NORMAL_STOP;  // the arming run: the code under test is all below it
        }
        auto holds = [pc](const CodeRange& range) { return range.Holds(pc); };
        if (std::any_of(state.code.begin(), state.code.end(), holds)) {
          state.device = true;
          return _URC_NORMAL_STOP;
        }
        return _URC_NO_REASON;
      },
      &walk);
  return walk.device;
}

// The arming thread's count; other threads never see it armed.
struct Threshold {
  bool armed = false;
  long allowed = -1;               // negative: none is refused by its number
  std::size_t largest = SIZE_MAX;  // a larger one is refused
  long made = 0;
  bool refused = false;
  bool walking = false;  // within the walk of the stack, which is not counted
};
constinit thread_local Threshold threshold;

// Counts one allocation of this thread; gives whether it is to fail. The device is
// the platform the code under test runs on, not the code under test: what it
// allocates for itself is neither counted nor failed by its number.
bool RefuseNext(std::size_t size) {
  if (!threshold.armed || threshold.walking) return false;
  if (size > threshold.largest) {
    threshold.refused = true;  // too large for anyone, the device included
    return true;
  }
  threshold.walking = true;
  bool device = DeviceAllocates();
  threshold.walking = false;
  if (device) return false;
  ++threshold.made;
  if (threshold.allowed < 0 || threshold.made <= threshold.allowed) return false;
  threshold.refused = true;
  return true;
}

void* AllocateOrNull(std::size_t size) {
  if (RefuseNext(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAlignedOrNull(std::size_t size, std::align_val_t alignment) {
  if (RefuseNext(size)) return nullptr;
  void* block = nullptr;
  std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  return ::posix_memalign(&block, align, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void* AllocateOrThrow(std::size_t size) {
  if (void* block = AllocateOrNull(size)) return block;
  throw std::bad_alloc();
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  if (void* block = AllocateAlignedOrNull(size, alignment)) return block;
  throw std::bad_alloc();
}

void* XmlAllocate(std::size_t size) { return AllocateOrNull(size); }

// The XML library allocates through the same count from the program's start on.
const bool xmlAllocatorSet = [] {
  pugi::set_memory_management_functions(XmlAllocate, std::free);
  return true;
}();

// The database engine under the device's stores counts too, wherever it is called
// from: an allocation it cannot have is an error code of the call that needed it,
// as a platform out of memory gives one.
sqlite3_mem_methods engineMemory;

bool RefuseEngine(int size) {
  if (!threshold.armed || threshold.walking) return false;
  ++threshold.made;
  bool refused = static_cast<std::size_t>(size) > threshold.largest ||
                 (threshold.allowed >= 0 && threshold.made > threshold.allowed);
  threshold.refused = threshold.refused || refused;
  return refused;
}

const bool engineAllocatorSet = [] {
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &engineMemory);
  sqlite3_mem_methods counted = engineMemory;
  counted.xMalloc = [](int size) -> void* {
    return RefuseEngine(size) ? nullptr : engineMemory.xMalloc(size);
  };
  counted.xRealloc = [](void* block, int size) -> void* {
    return RefuseEngine(size) ? nullptr : engineMemory.xRealloc(block, size);
  };
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
}();

}  // namespace

ThresholdAllocator::ThresholdAllocator(long allowed, std::size_t largest) {
  threshold = Threshold{true, allowed, largest, 0, false, false};
}

ThresholdAllocator::~ThresholdAllocator() { threshold.armed = false; }

bool ThresholdAllocator::Refused() const { return threshold.refused; }

long ThresholdAllocator::Made() const { return threshold.made; }

std::vector<long> ThresholdsFor(long total, long edge, long between) {
  std::vector<long> thresholds;
  for (long n = 0; n < total; ++n) {
    if (n < edge || n >= total - edge || n % between == 0) thresholds.push_back(n);
  }
  return thresholds;
}

CORV_ARMING_CODE ArmedRun RunArmed(long allowed, const std::function<void()>& operation) {
  ThresholdAllocator armed(allowed);
  operation();
  return {armed.Made(), armed.Refused()};
}

long RunAtEveryThreshold(const std::function<ArmedRun(long allowed)>& attempt) {
  // The work may need a few more allocations on a later run (a cache or a file
  // grows), so thresholds go on past the first count until one is not reached.
  constexpr long kGrowth = 10000;
  ArmedRun counted = attempt(-1);
  long refusedRuns = 0;
  for (long allowed : ThresholdsFor(counted.made)) {
    if (attempt(allowed).refused) ++refusedRuns;
  }
  for (long allowed = counted.made; allowed < counted.made + kGrowth; ++allowed) {
    if (!attempt(allowed).refused) {
      std::cout << "[ figures ] " << counted.made << " allocations, " << refusedRuns
                << " runs with one refused\n";
      return refusedRuns;
    }
    ++refusedRuns;
  }
  ADD_FAILURE() << "a run that needs ever more allocations: " << counted.made << " at first";
  return refusedRuns;
}

}  // namespace corv::test

// The replaced global allocation functions, every form of them, so that none of the
// standard library's or the sanitizer runtime's own is linked beside these.
void* operator new(std::size_t size) { return corv::test::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return corv::test::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return corv::test::AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return corv::test::AllocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return corv::test::AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return corv::test::AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return corv::test::AllocateAlignedOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return corv::test::AllocateAlignedOrNull(size, alignment);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
