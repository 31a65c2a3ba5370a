// ComPtr: the owner of one reference to a component object. Copying takes another
// reference, destruction gives its own back; Receive hands the place of the pointer
// to a call that returns an interface with a reference for the caller.
#pragma once

#include <utility>

#include "platform/Com.h"

namespace corv {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own to object.
  explicit ComPtr(T* object) : pointer(object) {
    if (pointer != nullptr) pointer->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer) {}
  ComPtr(ComPtr&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
  ComPtr& operator=(const ComPtr& other) {
    if (this != &other) ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Owns a reference that the caller already holds, without taking another.
  static ComPtr Adopt(T* object) {
    ComPtr owner;
    owner.pointer = object;
    return owner;
  }

  T* Get() const { return pointer; }
  T* operator->() const { return pointer; }
  T& operator*() const { return *pointer; }
  explicit operator bool() const { return pointer != nullptr; }

  // Gives the reference back now.
  void Reset() {
    if (T* held = std::exchange(pointer, nullptr)) held->Release();
  }
  // Hands the reference to the caller, who releases it.
  T* Detach() { return std::exchange(pointer, nullptr); }
  // The place for an out parameter; a reference held before is given back first.
  T** Receive() {
    Reset();
    return &pointer;
  }
  // The place for an out parameter typed as void** or IUnknown**.
  template <typename Out>
  Out** ReceiveAs() {
    Reset();
    return reinterpret_cast<Out**>(&pointer);
  }

  // Another interface of the same object through QueryInterface.
  template <typename U>
  HRESULT As(REFIID iid, ComPtr<U>& other) const {
    if (pointer == nullptr) return E_POINTER;
    return pointer->QueryInterface(iid, other.template ReceiveAs<void>());
  }

  void Swap(ComPtr& other) noexcept { std::swap(pointer, other.pointer); }

 private:
  T* pointer = nullptr;
};

}  // namespace corv
