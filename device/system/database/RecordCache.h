// What a process knows of one property database's records while no other connection
// changes the volume: each record's properties and sort keys, and the records in
// each order that a handle seeks in, kept sorted as this process changes them, so
// that a step costs no query and no sort.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "device/system/database/RecordProperties.h"

namespace corv::device {

// A place in a database's order: the record there and its sort key. oid 0 is
// no place, before the first or after the last record. A place found by a seek
// also says where it stood in its order, and the record's properties there, so that
// the next step needs no search and a read no lookup while that order is unchanged.
struct RecordPosition {
  CEOID oid = 0;
  bool unknownKey = true;
  SortKey key;
  std::uint64_t generation = 0;
  std::size_t index = 0;
  const std::vector<StoredProperty>* properties = nullptr;
};

// How one order sorts: by creation (oid), or by a sort key with the records
// without one first or last.
struct OrderSpec {
  bool byKey = false;
  bool descending = false;
  bool unknownFirst = false;
};

// One record in an order, in 24 bytes, so that a scan of many records reads little
// memory: its oid, its properties, and its key, an integer held here or any other
// key held in the record's cached node (which stays put until the record goes).
struct OrderEntry {
  enum class Key : std::uint8_t { Unknown, Integer, Other };
  CEOID oid = 0;
  Key kind = Key::Unknown;
  union {
    std::int64_t integer = 0;
    const SortKey* other;
  };
  const std::vector<StoredProperty>* properties = nullptr;
};

// The records of one database in one order, first to last.
class RecordOrder {
 public:
  RecordOrder(OrderSpec spec, std::vector<OrderEntry> records, std::uint64_t generation);

  std::size_t Size() const { return records.size() - first; }
  // The place at an index, which it carries.
  RecordPosition At(std::size_t index) const;
  // Makes place the one at an index, reusing what it holds.
  void PlaceAt(std::size_t index, RecordPosition& place) const;
  // The index of the first record after the place, or before which it would stand.
  std::size_t After(const RecordPosition& place) const;
  std::size_t NotBefore(const RecordPosition& place) const;
  // Where the place stands now: its index when its hint still holds, or a search.
  std::optional<std::size_t> IndexOf(const RecordPosition& place) const;
  // Whether a place found in this order still stands where it was found, so that
  // what it carries holds.
  bool Holds(const RecordPosition& place) const {
    return place.generation == generation && place.index < Size() &&
           Entry(place.index).oid == place.oid;
  }

  // The entry is the record's at the place.
  void Insert(const RecordPosition& place, const OrderEntry& entry, std::uint64_t newGeneration);
  void Erase(const RecordPosition& place, std::uint64_t newGeneration);

 private:
  const OrderEntry& Entry(std::size_t index) const { return records[first + index]; }
  std::vector<OrderEntry>::const_iterator Begin() const {
    return records.begin() + static_cast<std::ptrdiff_t>(first);
  }

  OrderSpec spec;
  // The entries from first on, with room before them: the viewer deletes from the
  // front, one record after the other, and the newest mail goes to the front of a
  // descending order, so that neither moves the other records. A vector rather than
  // a deque, so that a step finds its entry with one addition.
  std::vector<OrderEntry> records;
  std::size_t first = 0;
  std::uint64_t generation;
};

struct CachedRecord {
  // None for stored bytes that are not a record.
  std::shared_ptr<const std::vector<StoredProperty>> properties;
  // The record's place in each sort order of its database.
  std::array<RecordPosition, CEDB_MAXSORTORDER> places;
};

class DatabaseRecords {
 public:
  const CachedRecord* Find(CEOID oid) const;
  std::size_t Count() const { return records.size(); }
  // The record's place in the order (sort order -1: creation), without a hint.
  RecordPosition PlaceOf(CEOID oid, int sortOrder) const;
  // The order, made from the records the first time it is asked for.
  RecordOrder& Order(int sortOrder, OrderSpec spec);
  // The order if made; null otherwise.
  const RecordOrder* MadeOrder(int sortOrder) const;

  // Adds or replaces a record, in every order made so far.
  void Put(CEOID oid, CachedRecord record);
  void Remove(CEOID oid);

 private:
  std::uint64_t NextGeneration();
  // The record's entry in the order.
  static OrderEntry EntryOf(CEOID oid, const CachedRecord& record, int sortOrder);
  // The order's slot: the order of creation first, then each sort order.
  std::optional<RecordOrder>& Slot(int sortOrder) {
    return orders[static_cast<std::size_t>(sortOrder + 1)];
  }
  const std::optional<RecordOrder>& Slot(int sortOrder) const {
    return orders[static_cast<std::size_t>(sortOrder + 1)];
  }

  std::unordered_map<CEOID, CachedRecord> records;
  std::array<std::optional<RecordOrder>, CEDB_MAXSORTORDER + 1> orders;
};

}  // namespace corv::device
