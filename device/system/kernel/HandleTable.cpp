#include "device/system/kernel/HandleTable.h"

#include <atomic>

namespace corv::device {
namespace {

// Handle values count up in steps of 4, as the platform's do, from one counter for
// the whole process: a handle of one kernel is never mistaken for another's.
std::uintptr_t NextHandleValue() {
  static std::atomic<std::uintptr_t> next{0x100};
  return next.fetch_add(4, std::memory_order_relaxed);
}

}  // namespace

HandleTable::~HandleTable() { Clear(); }

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object, ObjectType type) {
  std::uintptr_t value = NextHandleValue();
  std::lock_guard lock(mutex);
  entries.emplace(value, Entry{std::move(object), type});
  return reinterpret_cast<HANDLE>(value);
}

std::optional<HandleTable::Entry> HandleTable::Find(HANDLE handle) const {
  std::lock_guard lock(mutex);
  auto it = entries.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

bool HandleTable::Remove(HANDLE handle) {
  std::shared_ptr<KernelObject> released;
  {
    std::lock_guard lock(mutex);
    auto it = entries.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == entries.end()) return false;
    released = std::move(it->second.object);
    entries.erase(it);
  }
  return true;
}

void HandleTable::Clear() {
  std::unordered_map<std::uintptr_t, Entry> released;
  {
    std::lock_guard lock(mutex);
    released.swap(entries);
  }
}

}  // namespace corv::device
