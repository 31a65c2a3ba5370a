// The one move-only owner for handles of every kind: a file descriptor, a platform
// HANDLE, a registry key, a library. Traits name the invalid value and how the
// resource is released; a traits object may carry state (the contract that closes a
// platform handle).
#pragma once

#include <utility>

namespace corv {

template <typename Traits>
class UniqueResource {
 public:
  using Handle = typename Traits::Handle;

  UniqueResource() : handle(Traits::Invalid()) {}
  explicit UniqueResource(Handle h, Traits t = Traits{}) : handle(h), traits(std::move(t)) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept
      : handle(std::exchange(other.handle, Traits::Invalid())), traits(std::move(other.traits)) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) {
      Reset();
      handle = std::exchange(other.handle, Traits::Invalid());
      traits = std::move(other.traits);
    }
    return *this;
  }
  ~UniqueResource() { Reset(); }

  Handle Get() const { return handle; }
  bool IsValid() const { return Traits::IsValid(handle); }
  explicit operator bool() const { return IsValid(); }

  // Gives up ownership without releasing.
  Handle Release() { return std::exchange(handle, Traits::Invalid()); }

  // Releases the held resource, if any, and holds h instead.
  void Reset(Handle h = Traits::Invalid()) {
    if (Traits::IsValid(handle)) traits.Close(handle);
    handle = h;
  }

  // The place for a call's out parameter; what was held before is released first.
  Handle* Receive() {
    Reset();
    return &handle;
  }

  // The place for a call that may replace the held resource by one of its own (a
  // buffer it reallocates); the owner then holds whatever the call left there.
  Handle* InPlace() { return &handle; }

 private:
  Handle handle;
  [[no_unique_address]] Traits traits;
};

// A host file descriptor.
struct FdTraits {
  using Handle = int;
  static int Invalid() { return -1; }
  static bool IsValid(int fd) { return fd >= 0; }
  void Close(int fd) const;
};
using UniqueFd = UniqueResource<FdTraits>;

}  // namespace corv
