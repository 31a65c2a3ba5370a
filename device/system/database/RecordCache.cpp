#include "device/system/database/RecordCache.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace corv::device {
namespace {

// Generations are unique in the process, so that a hint never matches another
// order or an order made again.
std::atomic<std::uint64_t> lastGeneration{0};

int TypeRank(const SortKey& key) {
  if (std::holds_alternative<std::int64_t>(key) || std::holds_alternative<double>(key)) return 0;
  if (std::holds_alternative<std::string>(key)) return 1;
  return 2;
}

double AsDouble(const SortKey& key) {
  if (auto* number = std::get_if<std::int64_t>(&key)) return static_cast<double>(*number);
  return std::get<double>(key);
}

// Negative, zero or positive, as SQLite compares two values of a column without a
// collation: numbers by value, texts and blobs byte by byte.
int CompareKeys(const SortKey& a, const SortKey& b) {
  int rankA = TypeRank(a), rankB = TypeRank(b);
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  if (rankA == 0) {
    auto* intA = std::get_if<std::int64_t>(&a);
    auto* intB = std::get_if<std::int64_t>(&b);
    if (intA != nullptr && intB != nullptr) return *intA < *intB ? -1 : (*intA > *intB ? 1 : 0);
    double realA = AsDouble(a), realB = AsDouble(b);
    return realA < realB ? -1 : (realA > realB ? 1 : 0);
  }
  if (rankA == 1) {
    int compared = std::get<std::string>(a).compare(std::get<std::string>(b));
    return compared < 0 ? -1 : (compared > 0 ? 1 : 0);
  }
  const auto& blobA = std::get<std::vector<std::uint8_t>>(a);
  const auto& blobB = std::get<std::vector<std::uint8_t>>(b);
  if (blobA == blobB) return 0;
  return std::lexicographical_compare(blobA.begin(), blobA.end(), blobB.begin(), blobB.end()) ? -1
                                                                                              : 1;
}

// A place in the order of creation, which has no key.
RecordPosition CreationPlace(CEOID oid) {
  RecordPosition place;
  place.oid = oid;
  return place;
}

}  // namespace

RecordOrder::RecordOrder(OrderSpec spec, std::vector<RecordPosition> records,
                         std::uint64_t generation)
    : spec(spec), generation(generation) {
  std::sort(records.begin(), records.end(),
            [this](const RecordPosition& a, const RecordPosition& b) { return Less(a, b); });
  this->records.assign(std::make_move_iterator(records.begin()),
                       std::make_move_iterator(records.end()));
}

bool RecordOrder::Less(const RecordPosition& a, const RecordPosition& b) const {
  if (!spec.byKey) return a.oid < b.oid;
  int rankA = a.unknownKey != spec.unknownFirst ? 1 : 0;
  int rankB = b.unknownKey != spec.unknownFirst ? 1 : 0;
  if (rankA != rankB) return rankA < rankB;
  if (!a.unknownKey && !b.unknownKey) {
    int compared = CompareKeys(a.key, b.key);
    if (spec.descending) compared = -compared;
    if (compared != 0) return compared < 0;
  }
  return a.oid < b.oid;
}

RecordPosition RecordOrder::At(std::size_t index) const {
  RecordPosition place = records[index];
  place.generation = generation;
  place.index = index;
  return place;
}

std::size_t RecordOrder::After(const RecordPosition& place) const {
  return static_cast<std::size_t>(
      std::upper_bound(
          records.begin(), records.end(), place,
          [this](const RecordPosition& a, const RecordPosition& b) { return Less(a, b); }) -
      records.begin());
}

std::size_t RecordOrder::NotBefore(const RecordPosition& place) const {
  return static_cast<std::size_t>(
      std::lower_bound(
          records.begin(), records.end(), place,
          [this](const RecordPosition& a, const RecordPosition& b) { return Less(a, b); }) -
      records.begin());
}

std::optional<std::size_t> RecordOrder::IndexOf(const RecordPosition& place) const {
  if (Holds(place)) return place.index;
  std::size_t index = NotBefore(place);
  if (index < records.size() && records[index].oid == place.oid) return index;
  return std::nullopt;
}

void RecordOrder::Insert(const RecordPosition& place, std::uint64_t newGeneration) {
  RecordPosition stored = place;
  stored.generation = 0;
  stored.index = 0;
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(After(stored)), std::move(stored));
  generation = newGeneration;
}

void RecordOrder::Erase(const RecordPosition& place, std::uint64_t newGeneration) {
  if (auto index = IndexOf(place))
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(*index));
  generation = newGeneration;
}

const CachedRecord* DatabaseRecords::Find(CEOID oid) const {
  auto found = records.find(oid);
  return found == records.end() ? nullptr : &found->second;
}

RecordPosition DatabaseRecords::PlaceOf(CEOID oid, int sortOrder) const {
  const CachedRecord* record = Find(oid);
  if (record == nullptr) return {};
  if (sortOrder < 0) return CreationPlace(oid);
  return record->places[static_cast<std::size_t>(sortOrder)];
}

std::uint64_t DatabaseRecords::NextGeneration() { return ++lastGeneration; }

RecordPosition DatabaseRecords::EntryOf(CEOID oid, const CachedRecord& record,
                                        int sortOrder) const {
  RecordPosition place =
      sortOrder < 0 ? CreationPlace(oid) : record.places[static_cast<std::size_t>(sortOrder)];
  // The record's node stays where it is until the record goes, which renews the order.
  place.properties = record.properties.get();
  return place;
}

RecordOrder& DatabaseRecords::Order(int sortOrder, OrderSpec spec) {
  auto found = orders.find(sortOrder);
  if (found != orders.end()) return found->second;
  std::vector<RecordPosition> places;
  places.reserve(records.size());
  for (const auto& [oid, record] : records) places.push_back(EntryOf(oid, record, sortOrder));
  return orders.emplace(sortOrder, RecordOrder(spec, std::move(places), NextGeneration()))
      .first->second;
}

const RecordOrder* DatabaseRecords::MadeOrder(int sortOrder) const {
  auto found = orders.find(sortOrder);
  return found == orders.end() ? nullptr : &found->second;
}

void DatabaseRecords::Put(CEOID oid, CachedRecord record) {
  Remove(oid);
  const CachedRecord& stored = records.emplace(oid, std::move(record)).first->second;
  for (auto& [sortOrder, order] : orders)
    order.Insert(EntryOf(oid, stored, sortOrder), NextGeneration());
}

void DatabaseRecords::Remove(CEOID oid) {
  if (Find(oid) == nullptr) return;
  for (auto& [sortOrder, order] : orders) order.Erase(PlaceOf(oid, sortOrder), NextGeneration());
  records.erase(oid);
}

}  // namespace corv::device
