/*
 * Keeps a database's records in memory together with sorted lists of them, one for the order of
 * creation and one for each sort order asked for. A list is made on first request; after that Put
 * and Remove keep it current and give it a new generation with every change. List entries point
 * into the stored records instead of copying texts, blobs or properties, so a record is stored
 * before its entries are made and erased after they are gone. Lookups are binary searches using
 * the comparison that sorted the list. Only the generation counter is atomic; callers must
 * serialise everything else.
 */
#include "device/system/database/RecordCache.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace corv::device {
namespace {

// Generations are unique in the process, so that a hint never matches another
// order or an order made again.
std::atomic<std::uint64_t> lastGeneration{0};

// Numbers rank before texts, texts before blobs. An empty std::monostate key would also get 2 and
// then fail in CompareKeys, so unknown keys must be dealt with before, as Less does.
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
    // Two integers are compared without conversion, since 2^53 and 2^53 + 1 would become the same
    // double.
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
  // A blob that is the start of a longer one comes first: {1, 2} before {1, 2, 0}.
  return std::lexicographical_compare(blobA.begin(), blobA.end(), blobB.begin(), blobB.end()) ? -1
                                                                                              : 1;
}

// A place in the order of creation, which has no key.
RecordPosition CreationPlace(CEOID oid) {
  RecordPosition place;
  place.oid = oid;
  return place;
}

// A key as an order compares it, from an entry or a place, without a copy.
struct KeyView {
  CEOID oid = 0;
  bool unknown = true;
  const std::int64_t* integer = nullptr;
  const SortKey* other = nullptr;
};

// The view borrows its pointers from the entry, which must outlive it. For an unknown key both
// pointers stay null.
KeyView ViewOf(const OrderEntry& entry) {
  KeyView view{entry.oid, entry.kind == OrderEntry::Key::Unknown};
  if (entry.kind == OrderEntry::Key::Integer) view.integer = &entry.integer;
  if (entry.kind == OrderEntry::Key::Other) view.other = entry.other;
  return view;
}

KeyView ViewOf(const RecordPosition& place) {
  KeyView view{place.oid, place.unknownKey};
  if (place.unknownKey) return view;
  view.integer = std::get_if<std::int64_t>(&place.key);
  if (view.integer == nullptr) view.other = &place.key;
  return view;
}

int CompareKnownKeys(const KeyView& a, const KeyView& b) {
  if (a.integer != nullptr && b.integer != nullptr)
    return *a.integer < *b.integer ? -1 : (*a.integer > *b.integer ? 1 : 0);
  // Reached when at least one key is no integer. An integer on the other side is wrapped in a
  // local key: 5 against 5.5 ends up in CompareKeys as two doubles and gives -1.
  SortKey integerA, integerB;
  if (a.integer != nullptr) integerA = *a.integer;
  if (b.integer != nullptr) integerB = *b.integer;
  return CompareKeys(a.integer != nullptr ? integerA : *a.other,
                     b.integer != nullptr ? integerB : *b.other);
}

bool Less(const OrderSpec& spec, const KeyView& a, const KeyView& b) {
  if (!spec.byKey) return a.oid < b.oid;
  // The side that comes first gets 0: with unknownFirst false, a known key gets 0 and an unknown
  // one 1. This is settled before descending is looked at, so descending doesn't move the unknown
  // keys to the other end.
  int rankA = a.unknown != spec.unknownFirst ? 1 : 0;
  int rankB = b.unknown != spec.unknownFirst ? 1 : 0;
  if (rankA != rankB) return rankA < rankB;
  if (!a.unknown && !b.unknown) {
    int compared = CompareKnownKeys(a, b);
    if (spec.descending) compared = -compared;
    if (compared != 0) return compared < 0;
  }
  // Equal or unknown keys fall back to ascending oid, in descending orders too, so that no two
  // records tie and a binary search can land on one of them.
  return a.oid < b.oid;
}

}  // namespace

RecordOrder::RecordOrder(OrderSpec spec, std::vector<OrderEntry> records, std::uint64_t generation)
    : spec(spec), generation(generation) {
  std::sort(records.begin(), records.end(), [&spec](const OrderEntry& a, const OrderEntry& b) {
    return Less(spec, ViewOf(a), ViewOf(b));
  });
  this->records = std::move(records);
}

RecordPosition RecordOrder::At(std::size_t index) const {
  RecordPosition place;
  PlaceAt(index, place);
  return place;
}

// The key is copied, so the place can still be searched for once its record is gone. The index and
// the properties pointer hold only as long as the order keeps this generation.
void RecordOrder::PlaceAt(std::size_t index, RecordPosition& place) const {
  const OrderEntry& entry = Entry(index);
  place.oid = entry.oid;
  place.unknownKey = entry.kind == OrderEntry::Key::Unknown;
  switch (entry.kind) {
    case OrderEntry::Key::Unknown:
      place.key = std::monostate{};
      break;
    case OrderEntry::Key::Integer:
      place.key = entry.integer;
      break;
    case OrderEntry::Key::Other:
      place.key = *entry.other;
      break;
  }
  place.generation = generation;
  place.index = index;
  place.properties = entry.properties;
}

// The place's record need not exist. With oids 3, 5, 9 in order of creation, the place of 5 gives
// 2 and that of 4 gives 1; past the last record it gives Size().
std::size_t RecordOrder::After(const RecordPosition& place) const {
  KeyView view = ViewOf(place);
  return static_cast<std::size_t>(std::upper_bound(Begin(), records.end(), view,
                                                   [this](const KeyView& a, const OrderEntry& b) {
                                                     return Less(spec, a, ViewOf(b));
                                                   }) -
                                  Begin());
}

std::size_t RecordOrder::NotBefore(const RecordPosition& place) const {
  KeyView view = ViewOf(place);
  return static_cast<std::size_t>(std::lower_bound(Begin(), records.end(), view,
                                                   [this](const OrderEntry& a, const KeyView& b) {
                                                     return Less(spec, ViewOf(a), b);
                                                   }) -
                                  Begin());
}

std::optional<std::size_t> RecordOrder::IndexOf(const RecordPosition& place) const {
  if (Holds(place)) return place.index;
  std::size_t index = NotBefore(place);
  // When the record is gone, the search stops at its successor: without 5 in 3, 5, 9 it gives
  // index 1, which holds 9, so the oid has to be checked.
  if (index < Size() && Entry(index).oid == place.oid) return index;
  return std::nullopt;
}

void RecordOrder::Insert(const RecordPosition& place, const OrderEntry& entry,
                         std::uint64_t newGeneration) {
  std::size_t index = After(place);
  generation = newGeneration;
  if (index > 0) {
    records.insert(Begin() + static_cast<std::ptrdiff_t>(index), entry);
    return;
  }
  if (first == 0) {
    // Room for as many again in front, so that inserts at the front cost a move of
    // the order only now and then.
    std::size_t room = std::max<std::size_t>(16, Size());
    records.insert(records.begin(), room, OrderEntry{});
    first = room;
  }
  // Slots below first are blank. Inserting into an empty order makes 16 of them, and the entry
  // goes into slot 15.
  records[--first] = entry;
}

void RecordOrder::Erase(const RecordPosition& place, std::uint64_t newGeneration) {
  generation = newGeneration;
  auto index = IndexOf(place);
  if (!index) return;
  if (*index == 0) {
    // Removing the front record moves nothing; its slot is blanked, which also drops the pointers
    // into the record, and joins the room in front.
    records[first++] = OrderEntry{};
  } else {
    records.erase(Begin() + static_cast<std::ptrdiff_t>(*index));
  }
  // Only blank slots are left, so they are given up and the order starts again as empty.
  if (first == records.size()) {
    records.clear();
    first = 0;
  }
}

const CachedRecord* DatabaseRecords::Find(CEOID oid) const {
  auto found = records.find(oid);
  return found == records.end() ? nullptr : &found->second;
}

// Gives an empty place, with oid 0, for a record that isn't cached.
RecordPosition DatabaseRecords::PlaceOf(CEOID oid, int sortOrder) const {
  const CachedRecord* record = Find(oid);
  if (record == nullptr) return {};
  if (sortOrder < 0) return CreationPlace(oid);
  return record->places[static_cast<std::size_t>(sortOrder)];
}

// The first number given is 1. The counter is shared by all volumes, each of which has a lock of
// its own, hence the atomic.
std::uint64_t DatabaseRecords::NextGeneration() { return ++lastGeneration; }

OrderEntry DatabaseRecords::EntryOf(CEOID oid, const CachedRecord& record, int sortOrder) {
  OrderEntry entry;
  entry.oid = oid;
  entry.properties = record.properties.get();
  if (sortOrder < 0) return entry;
  const RecordPosition& place = record.places[static_cast<std::size_t>(sortOrder)];
  if (place.unknownKey) return entry;
  if (const auto* integer = std::get_if<std::int64_t>(&place.key)) {
    entry.kind = OrderEntry::Key::Integer;
    entry.integer = *integer;
  } else {
    entry.kind = OrderEntry::Key::Other;
    // Points into the stored record, so record must be the one in the map, not a temporary.
    entry.other = &place.key;
  }
  return entry;
}

// The spec counts only when the order is made; later calls get the existing order whatever they
// pass.
RecordOrder& DatabaseRecords::Order(int sortOrder, OrderSpec spec) {
  std::optional<RecordOrder>& slot = Slot(sortOrder);
  if (slot) return *slot;
  std::vector<OrderEntry> entries;
  entries.reserve(records.size());
  for (const auto& [oid, record] : records) entries.push_back(EntryOf(oid, record, sortOrder));
  return slot.emplace(spec, std::move(entries), NextGeneration());
}

const RecordOrder* DatabaseRecords::MadeOrder(int sortOrder) const {
  const std::optional<RecordOrder>& slot = Slot(sortOrder);
  return slot ? &*slot : nullptr;
}

void DatabaseRecords::Put(CEOID oid, CachedRecord record) {
  // The old record has to leave the orders while its old keys are still there to find it by;
  // emplace would also keep an old record instead of replacing it.
  Remove(oid);
  const CachedRecord& stored = records.emplace(oid, std::move(record)).first->second;
  // -1 is the order of creation. Orders not made yet are skipped, as Order will build them from
  // the map.
  for (int sortOrder = -1; sortOrder < CEDB_MAXSORTORDER; ++sortOrder) {
    if (std::optional<RecordOrder>& order = Slot(sortOrder))
      order->Insert(PlaceOf(oid, sortOrder), EntryOf(oid, stored, sortOrder), NextGeneration());
  }
}

void DatabaseRecords::Remove(CEOID oid) {
  if (Find(oid) == nullptr) return;
  for (int sortOrder = -1; sortOrder < CEDB_MAXSORTORDER; ++sortOrder) {
    if (std::optional<RecordOrder>& order = Slot(sortOrder))
      order->Erase(PlaceOf(oid, sortOrder), NextGeneration());
  }
  // Last, because PlaceOf needs the record and the searches in Erase read keys through pointers
  // into it.
  records.erase(oid);
}

}  // namespace corv::device
