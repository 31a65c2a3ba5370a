// Owners for what the messaging library hands out: a buffer freed with
// MAPIFreeBuffer (property values, problem lists) and a row set freed with
// FreeProws. Both release on every path, through the contract that gave them; their
// Receive() is the place for the call's out parameter.
#pragma once

#include "base/UniqueResource.h"
#include "platform/Messaging.h"

namespace corv {

template <typename T>
struct MapiBufferTraits {
  using Handle = T*;
  Messaging* messaging = nullptr;
  static T* Invalid() { return nullptr; }
  static bool IsValid(T* buffer) { return buffer != nullptr; }
  void Close(T* buffer) const { messaging->MAPIFreeBuffer(buffer); }
};

// A buffer of the messaging library, typically the values of one GetProps.
template <typename T>
using MapiBuffer = UniqueResource<MapiBufferTraits<T>>;

template <typename T>
MapiBuffer<T> OwnMapiBuffer(Messaging& messaging, T* buffer = nullptr) {
  return MapiBuffer<T>(buffer, MapiBufferTraits<T>{&messaging});
}

struct RowSetTraits {
  using Handle = LPSRowSet;
  Messaging* messaging = nullptr;
  static LPSRowSet Invalid() { return nullptr; }
  static bool IsValid(LPSRowSet rows) { return rows != nullptr; }
  void Close(LPSRowSet rows) const { messaging->FreeProws(rows); }
};

// The rows of one QueryRows.
using RowSet = UniqueResource<RowSetTraits>;

inline RowSet OwnRowSet(Messaging& messaging, LPSRowSet rows = nullptr) {
  return RowSet(rows, RowSetTraits{&messaging});
}

}  // namespace corv
