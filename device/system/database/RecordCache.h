// What a process knows of one property database's records while no other connection
// changes the volume: each record's properties and sort keys, and the records in
// each order that a handle seeks in, kept sorted as this process changes them, so
// that a step costs no query and no sort.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "device/system/database/RecordProperties.h"

namespace corv::device {

// A place in a database's order: the record there and its sort key. oid 0 is
// no place, before the first or after the last record. A place found by a seek
// also says where it stood in its order, so that the next step needs no search
// while that order is unchanged.
struct RecordPosition {
  CEOID oid = 0;
  bool unknownKey = true;
  SortKey key;
  std::uint64_t generation = 0;
  std::size_t index = 0;
};

// How one order sorts: by creation (oid), or by a sort key with the records
// without one first or last.
struct OrderSpec {
  bool byKey = false;
  bool descending = false;
  bool unknownFirst = false;
};

// The records of one database in one order, first to last.
class RecordOrder {
 public:
  RecordOrder(OrderSpec spec, std::vector<RecordPosition> records, std::uint64_t generation);

  std::size_t Size() const { return records.size(); }
  // The place at an index, which it carries.
  RecordPosition At(std::size_t index) const;
  // The index of the first record after the place, or before which it would stand.
  std::size_t After(const RecordPosition& place) const;
  std::size_t NotBefore(const RecordPosition& place) const;
  // Where the place stands now: its index when its hint still holds, or a search.
  std::optional<std::size_t> IndexOf(const RecordPosition& place) const;

  void Insert(const RecordPosition& place, std::uint64_t newGeneration);
  void Erase(const RecordPosition& place, std::uint64_t newGeneration);

 private:
  // As SQLite orders the key columns: numbers, then texts, then blobs.
  bool Less(const RecordPosition& a, const RecordPosition& b) const;

  OrderSpec spec;
  std::vector<RecordPosition> records;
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

  // Adds or replaces a record, in every order made so far.
  void Put(CEOID oid, CachedRecord record);
  void Remove(CEOID oid);

 private:
  std::uint64_t NextGeneration();

  std::unordered_map<CEOID, CachedRecord> records;
  std::map<int, RecordOrder> orders;
};

}  // namespace corv::device
