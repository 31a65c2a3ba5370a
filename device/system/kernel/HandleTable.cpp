#include "device/system/kernel/HandleTable.h"

#include <atomic>
#include <utility>

namespace corv::device {
namespace {

// Handle values count up in steps of 4, as the platform's do, from one counter for
// the whole process: a handle of one kernel is never mistaken for another's.
std::uintptr_t NextHandleValue() {
  static std::atomic<std::uintptr_t> next{0x100};
  return next.fetch_add(4, std::memory_order_relaxed);
}

std::atomic<std::uint64_t> lastGeneration{0};

std::uint64_t NextGeneration() {
  return lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A thread's last find, as a call compares it: trivial, so that it is read without
// the guard of a thread-local object with a destructor.
struct LastFind {
  const HandleTable* table = nullptr;
  std::uintptr_t handle = 0;
  std::uint64_t generation = 0;
  ObjectType type = ObjectType::Mutex;
  KernelObject* object = nullptr;
};
// Initial-exec: every platform call finds its handle here, and this library is
// loaded with its program, so the thread's copy is at a fixed offset rather than
// looked up by a call.
#define CORV_FAST_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
CORV_FAST_THREAD_LOCAL LastFind lastFind;
// Set when the thread's owner of its last find is destroyed, as the thread ends:
// tables destroyed after it (at the process's exit) must not touch it.
CORV_FAST_THREAD_LOCAL bool lastFindEnded = false;

// Owns the object of the thread's last find, so that it outlives a close by another
// thread while the caller uses it.
struct LastFindOwner {
  std::shared_ptr<KernelObject> object;
  ~LastFindOwner() {
    lastFindEnded = true;
    lastFind = LastFind{};
    std::shared_ptr<KernelObject> gone = std::move(object);
  }
};
thread_local LastFindOwner lastFindOwner;

// Empties the thread's last find before its object goes, so that a destructor that
// calls back into a table finds it empty.
void DropLastFind() {
  if (lastFindEnded) return;
  lastFind = LastFind{};
  std::shared_ptr<KernelObject> gone = std::move(lastFindOwner.object);
}

}  // namespace

HandleTable::HandleTable() : generation(NextGeneration()) {}

HandleTable::~HandleTable() {
  Clear();
  ForgetBorrowed();
}

KernelObject* HandleTable::BorrowObject(HANDLE handle, ObjectType type,
                                        std::shared_ptr<KernelObject>& owned) const {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (lastFindEnded) {
    auto entry = Find(handle);
    if (!entry || entry->type != type) return nullptr;
    owned = std::move(entry->object);
    return owned.get();
  }
  // The generation is read before the table, so that a close after it is seen at the
  // next find.
  std::uint64_t now = generation.load(std::memory_order_acquire);
  if (lastFind.table == this && lastFind.handle == value && lastFind.generation == now) {
    return lastFind.type == type ? lastFind.object : nullptr;
  }
  // The previous object goes first, outside any lock.
  DropLastFind();
  auto entry = Find(handle);
  if (!entry) return nullptr;
  lastFindOwner.object = std::move(entry->object);
  lastFind = LastFind{this, value, now, entry->type, lastFindOwner.object.get()};
  return lastFind.type == type ? lastFind.object : nullptr;
}

void HandleTable::ForgetBorrowed() const {
  if (!lastFindEnded && lastFind.table == this) DropLastFind();
}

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
    generation.store(NextGeneration(), std::memory_order_release);
  }
  // This thread's last find lets go of the object now; another thread's does at its
  // next find.
  ForgetBorrowed();
  return true;
}

void HandleTable::Clear() {
  std::unordered_map<std::uintptr_t, Entry> released;
  {
    std::lock_guard lock(mutex);
    released.swap(entries);
    generation.store(NextGeneration(), std::memory_order_release);
  }
  ForgetBorrowed();
}

}  // namespace corv::device
