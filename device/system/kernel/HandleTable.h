// HandleTable: the handles of one process and the objects they name. Handle values
// are unique in the process (whichever kernel made them), never null and never
// INVALID_HANDLE_VALUE. Thread-safe; objects are released outside the table's lock,
// so that an object's destructor may take a while or call back into the kernel.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "device/system/kernel/KernelObject.h"

namespace corv::device {

enum class ObjectType { Mutex, Event, Thread, Process, File, FileSearch, Database };

class HandleTable {
 public:
  struct Entry {
    std::shared_ptr<KernelObject> object;
    ObjectType type;
  };

  HandleTable() = default;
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
  // Closes a handle; false when it is unknown.
  bool Remove(HANDLE handle);
  // Closes every handle.
  void Clear();

 private:
  mutable std::mutex mutex;
  std::unordered_map<std::uintptr_t, Entry> entries;
};

}  // namespace corv::device
