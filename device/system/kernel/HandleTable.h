// HandleTable: the handles of one process and the objects they name. Handle values
// are unique in the process (whichever kernel made them), never null and never
// INVALID_HANDLE_VALUE. Thread-safe; objects are released outside the table's lock,
// so that an object's destructor may take a while or call back into the kernel.
// A thread that looks the same handle up again and again (a record scan seeks and
// reads through one handle) finds it without the table's lock: each thread keeps
// its last find, good while the table has closed no handle since.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "device/system/Export.h"
#include "device/system/kernel/KernelObject.h"

namespace corv::device {

enum class ObjectType { Mutex, Event, Thread, Process, File, FileSearch, Database };

class CORV_SYSTEM_API HandleTable {
 public:
  struct Entry {
    std::shared_ptr<KernelObject> object;
    ObjectType type;
  };

  HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable();

  // A new handle for the object.
  HANDLE Insert(std::shared_ptr<KernelObject> object, ObjectType type);
  // The entry of a handle; none for a handle this table did not give or has closed.
  std::optional<Entry> Find(HANDLE handle) const;
  // The object of a handle of the given type, cast to its class; null otherwise.
  template <typename T>
  std::shared_ptr<T> FindAs(HANDLE handle, ObjectType type) const {
    auto entry = Find(handle);
    if (!entry || entry->type != type) return nullptr;
    return std::static_pointer_cast<T>(entry->object);
  }
  // An object borrowed for one call: from the calling thread's last find, or owned
  // once the thread's last find is gone (the thread is ending).
  template <typename T>
  struct Borrowed {
    T* object = nullptr;
    std::shared_ptr<KernelObject> owned;
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
  };
  // The object of a handle of the given type, as FindAs, borrowed from the calling
  // thread's last find: valid until the thread's next find. The object lives while
  // it is borrowed, even if another thread closes its handle meanwhile.
  template <typename T>
  Borrowed<T> Borrow(HANDLE handle, ObjectType type) const {
    std::shared_ptr<KernelObject> owned;
    auto* object = static_cast<T*>(BorrowObject(handle, type, owned));
    return {object, std::move(owned)};
  }
  // Closes a handle; false when it is unknown.
  bool Remove(HANDLE handle);
  // Closes every handle.
  void Clear();

 private:
  // Fills owned when the thread's last find cannot keep the object.
  KernelObject* BorrowObject(HANDLE handle, ObjectType type,
                             std::shared_ptr<KernelObject>& owned) const;
  // Forgets the calling thread's last find in this table.
  void ForgetBorrowed() const;

  mutable std::mutex mutex;
  // Moves on with every handle closed; unique in the process, so that no other table,
  // even one made later at the same address, matches a thread's last find.
  std::atomic<std::uint64_t> generation;
  std::unordered_map<std::uintptr_t, Entry> entries;
};

}  // namespace corv::device
