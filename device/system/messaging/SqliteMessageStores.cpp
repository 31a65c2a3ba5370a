/*
 * Keeps message stores, folders and messages in one SQLite database, as rows of one object table
 * with their properties in a second. Public methods take the mutex and then use the helpers whose
 * names end in Locked, which expect it to be held already. Changes to messages go through
 * Transaction, which commits the new rows together with an entry in the change log and then rings
 * a bell. A watcher can then read the log from the last number it saw with ChangesAfter. What is
 * remembered of a mail server lies in a table of its own and can be committed in one step with a
 * fetched message.
 */
#include "device/system/messaging/SqliteMessageStores.h"

#include "text/TextBytes.h"
#include "text/WideText.h"

namespace corv::device {
namespace {

// Runs at each Open, and IF NOT EXISTS leaves tables that are already there as they are. A store's
// row carries its own id as store_id, a folder has parent_id 0, and a message has its folder's id
// there. The value column has no declared type, so it holds a blob or an integer just as it was
// bound. AUTOINCREMENT keeps seq numbers from being used again after old changes are pruned, so a
// number a watcher remembers keeps its meaning.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS objects ("
    " id INTEGER PRIMARY KEY, entry_id BLOB NOT NULL UNIQUE, type INTEGER NOT NULL,"
    " store_id INTEGER NOT NULL, parent_id INTEGER NOT NULL DEFAULT 0,"
    " role TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS objects_by_parent ON objects (parent_id, id);"
    "CREATE TABLE IF NOT EXISTS properties ("
    " object_id INTEGER NOT NULL, prop_id INTEGER NOT NULL, tag INTEGER NOT NULL, value,"
    " PRIMARY KEY (object_id, prop_id)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS changes ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER NOT NULL, event INTEGER NOT NULL,"
    " object_type INTEGER NOT NULL, entry_id BLOB NOT NULL, parent_entry_id BLOB,"
    " old_entry_id BLOB, old_parent_entry_id BLOB);"
    "CREATE TABLE IF NOT EXISTS server_state ("
    " store_id INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY (store_id, name)) WITHOUT ROWID;";

// The change log keeps this many notifications; a watcher that falls further
// behind misses the oldest.
constexpr std::int64_t kKeptChanges = 10000;

// ObjectOfRow reads these columns by position, so their order must change in both places, and in
// Stores, which spells out the same list with a seventh column behind it.
constexpr const char* kObjectColumns = "id, entry_id, type, store_id, parent_id, role";

StoredObject ObjectOfRow(const SqliteStatement& row) {
  return StoredObject{row.Int(0), row.Blob(1), static_cast<ULONG>(row.Int(2)),
                      row.Int(3), row.Int(4),  row.Text(5)};
}

// The key is saved in the role column of the store's row. Changing one would make the stores
// already saved under it read back as Account, because KindOfKey would no longer know their text.
const char* KindKey(StoreKind kind) {
  switch (kind) {
    case StoreKind::Sms:
      return "sms";
    case StoreKind::Mms:
      return "mms";
    case StoreKind::ActiveSync:
      return "activesync";
    case StoreKind::Account:
      break;
  }
  return "account";
}

// Text that is none of the three keys gives Account, so it must stay the inverse of KindKey.
StoreKind KindOfKey(const std::string& key) {
  if (key == "sms") return StoreKind::Sms;
  if (key == "mms") return StoreKind::Mms;
  if (key == "activesync") return StoreKind::ActiveSync;
  return StoreKind::Account;
}

// Both kinds of text are bound as blobs of their bytes, not as SQLite text. FindMessage depends on
// this too: SQLite never finds a blob equal to a text value, so a search has to bind its value the
// way it was written.
void BindValue(SqliteStatement& statement, int index, const Property& property) {
  if (const auto* text = std::get_if<std::u16string>(&property.value)) {
    statement.Bind(index, std::span<const std::uint8_t>(TextToBytes(*text)));
  } else if (const auto* narrow = std::get_if<std::string>(&property.value)) {
    statement.Bind(
        index, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(narrow->data()),
                                             narrow->size()));
  } else if (const auto* bytes = std::get_if<Property::Bytes>(&property.value)) {
    statement.Bind(index, std::span<const std::uint8_t>(*bytes));
  } else {
    statement.Bind(index, property.AsNumber());
  }
}

// The saved tag decides how the column is read, so it must be the tag the value was written with.
// Bytes that do not convert to UTF-16 text give no value. Types without a case of their own,
// PT_LONG among them, are read as integers.
std::optional<Property> ValueOfRow(const SqliteStatement& row, ULONG tag, int column) {
  switch (PROP_TYPE(tag)) {
    case PT_UNICODE: {
      auto text = BytesToText(row.Blob(column));
      if (!text) return std::nullopt;
      return Property::Text(tag, std::move(*text));
    }
    case PT_STRING8: {
      auto bytes = row.Blob(column);
      return Property{tag, std::string(bytes.begin(), bytes.end())};
    }
    case PT_BINARY:
      return Property::Binary(tag, row.Blob(column));
    default:
      return Property::Number(tag, row.Int(column));
  }
}

// An empty ID becomes NULL, for changes where it does not apply: a deletion, for example, has a
// parent but no old entry ID and no old parent.
void BindOptionalBlob(SqliteStatement& statement, int index, const EntryId& id) {
  if (id.empty()) {
    statement.BindNull(index);
  } else {
    statement.Bind(index, std::span<const std::uint8_t>(id));
  }
}

}  // namespace

// The second column is saved in each folder's row and is what Folder searches for, so changing a
// key would hide the folders already in a database. The third is only the display name that a new
// folder starts with.
const std::vector<FolderRoleInfo>& FolderRoles() {
  static const std::vector<FolderRoleInfo> roles = {
      {FolderRole::Inbox, "inbox", u"Inbox", PR_CE_IPM_INBOX_ENTRYID},
      {FolderRole::Outbox, "outbox", u"Outbox", PR_IPM_OUTBOX_ENTRYID},
      {FolderRole::SentItems, "sent", u"Sent Items", PR_IPM_SENTMAIL_ENTRYID},
      {FolderRole::Drafts, "drafts", u"Drafts", PR_CE_IPM_DRAFTS_ENTRYID},
      {FolderRole::DeletedItems, "deleted", u"Deleted Items", PR_IPM_WASTEBASKET_ENTRYID},
  };
  return roles;
}

// Uses the role's value as an index, without a bounds check. That works only while the enumerators
// count up from 0 in the order of the table's rows.
const FolderRoleInfo& RoleInfo(FolderRole role) {
  return FolderRoles()[static_cast<std::size_t>(role)];
}

SqliteMessageStores::SqliteMessageStores(SqliteDatabase database, std::filesystem::path runDir)
    : runDir(std::move(runDir)), database(std::move(database)) {}

// The tables are made before the object exists, so the other methods can prepare their statements
// without checking for them. If one of the steps fails, the caller gets its error and no object.
Result<std::shared_ptr<SqliteMessageStores>> SqliteMessageStores::Open(
    const std::filesystem::path& file, const std::filesystem::path& runDir) {
  auto opened = SqliteDatabase::Open(file, true);
  if (!opened) return Error{opened.ErrorMessage()};
  if (auto made = opened->Exec(kSchema); !made) return Error{made.ErrorMessage()};
  if (auto chosen = opened->ChooseDurability(); !chosen) return Error{chosen.ErrorMessage()};
  return std::shared_ptr<SqliteMessageStores>(new SqliteMessageStores(std::move(*opened), runDir));
}

// Runs the change with the mutex held and commits it only if it succeeds. The callback must
// therefore keep to the Locked helpers: a public method such as FindStore would try to take the
// mutex again.
Result<void> SqliteMessageStores::Transaction(const std::function<Result<void>()>& change) {
  {
    std::lock_guard lock(mutex);
    // Declared after the lock, so the transaction ends before another thread can get at the
    // database.
    SqliteTransaction transaction(database);
    if (!transaction.Begun()) return Error{database.LastError()};
    if (auto changed = change(); !changed) return changed;
    if (auto committed = transaction.Commit(); !committed) return committed;
  }
  // Rung after the commit and outside the lock, so that a watcher it wakes finds the new rows and
  // does not have to wait for this thread. A failed change returns earlier and rings nothing.
  RingChangeBell(runDir, kMessagingBell);
  return {};
}

// Adds one row for a store, folder or message. A storeId of 0 means that the row is itself a new
// store. The role holds a store's kind key or a folder's role key, and is empty for a message.
Result<StoredObject> SqliteMessageStores::InsertObjectLocked(ULONG type, std::int64_t storeId,
                                                             std::int64_t parentId,
                                                             const std::string& role,
                                                             const EntryId& entryId) {
  auto insert = database.Prepare(
      "INSERT INTO objects (entry_id, type, store_id, parent_id, role) VALUES (?1, ?2, ?3, ?4, "
      "?5)");
  if (!insert) return Error{insert.ErrorMessage()};
  insert->Bind(1, std::span<const std::uint8_t>(entryId))
      .Bind(2, std::int64_t{type})
      .Bind(3, storeId)
      .Bind(4, parentId)
      .Bind(5, role);
  if (!insert->Run()) return Error{database.LastError()};
  std::int64_t id = database.LastInsertRowId();
  if (storeId != 0) return StoredObject{id, entryId, type, storeId, parentId, role};
  // A store names itself, by the number it has only once its row is in.
  auto nameItself = database.Prepare("UPDATE objects SET store_id = id WHERE id = ?1");
  if (!nameItself) return Error{nameItself.ErrorMessage()};
  nameItself->Bind(1, id);
  if (!nameItself->Run()) return Error{database.LastError()};
  return StoredObject{id, entryId, type, id, parentId, role};
}

// A message has one value per property id, so a new value replaces the old one even when its type
// differs, and the tag is replaced with it to keep the value readable. When the list names an id
// twice, the later entry stays. kKeptSmsProperty and kServerUidProperty share the id 0x6702, so
// one message can hold only one of the two.
Result<void> SqliteMessageStores::WritePropertiesLocked(std::int64_t objectId,
                                                        const std::vector<Property>& set) {
  auto write = database.Prepare(
      "INSERT INTO properties (object_id, prop_id, tag, value) VALUES (?1, ?2, ?3, ?4)"
      " ON CONFLICT (object_id, prop_id) DO UPDATE SET tag = excluded.tag, value = excluded.value");
  if (!write) return Error{write.ErrorMessage()};
  for (const Property& property : set) {
    // SQLite refuses new bindings on a statement that has run until it is reset.
    write->Reset();
    write->Bind(1, objectId)
        .Bind(2, std::int64_t{property.Id()})
        .Bind(3, std::int64_t{property.tag});
    BindValue(*write, 4, property);
    if (!write->Run()) return Error{database.LastError()};
  }
  return {};
}

// Gives the store of exactly this name, or makes it. FindStore also accepts a name that differs
// only in case, hence the second comparison: asking for "SMS" beside an existing "sms" makes a new
// store. The kind matters only for a new store; an existing one keeps its own.
Result<StoredObject> SqliteMessageStores::EnsureStore(std::u16string_view name, StoreKind kind) {
  if (auto existing = FindStore(name); !existing) {
    return Error{existing.ErrorMessage()};
  } else if (*existing && (*existing)->name == name) {
    return (*existing)->object;
  }
  StoredObject store;
  // The store, its name and its folders go in as one transaction, so no other reader meets a store
  // that still lacks its Inbox.
  auto made = Transaction([&]() -> Result<void> {
    auto inserted = InsertObjectLocked(MAPI_STORE, 0, 0, KindKey(kind), NewEntryId(MAPI_STORE));
    if (!inserted) return Error{inserted.ErrorMessage()};
    store = *inserted;
    if (auto named = WritePropertiesLocked(
            store.id, {Property::Text(PR_DISPLAY_NAME_W, std::u16string(name))});
        !named) {
      return named;
    }
    // In an empty database the store gets id 1 and the five folders ids 2 to 6, each with store_id
    // 1. Their parent_id is 0, because folders hang directly from the store.
    for (const FolderRoleInfo& role : FolderRoles()) {
      auto folder = InsertObjectLocked(MAPI_FOLDER, store.id, 0, role.key, NewEntryId(MAPI_FOLDER));
      if (!folder) return Error{folder.ErrorMessage()};
      if (auto named =
              WritePropertiesLocked(folder->id, {Property::Text(PR_DISPLAY_NAME_W, role.name)});
          !named) {
        return named;
      }
    }
    return {};
  });
  if (!made) return Error{made.ErrorMessage()};
  return store;
}

// The left join keeps a store without a display name in the list, with an empty name. The order by
// id is the order in which the rows went in.
Result<std::vector<StoreInfo>> SqliteMessageStores::Stores() {
  std::lock_guard lock(mutex);
  auto select = database.Prepare(
      "SELECT o.id, o.entry_id, o.type, o.store_id, o.parent_id, o.role, p.value FROM objects o"
      " LEFT JOIN properties p ON p.object_id = o.id AND p.prop_id = ?1"
      " WHERE o.type = ?2 ORDER BY o.id");
  if (!select) return Error{select.ErrorMessage()};
  select->Bind(1, std::int64_t{PROP_ID(PR_DISPLAY_NAME_W)}).Bind(2, std::int64_t{MAPI_STORE});
  std::vector<StoreInfo> stores;
  int rc;
  while ((rc = select->Step()) == SQLITE_ROW) {
    // The kind can be told only from the role in the row just read, so Account stands in until the
    // next line.
    StoreInfo store{ObjectOfRow(*select), BytesToText(select->Blob(6)).value_or(u""),
                    StoreKind::Account};
    store.kind = KindOfKey(store.object.role);
    stores.push_back(std::move(store));
  }
  // The loop also ends on an error. Without this check, a list cut short would pass for a complete
  // one.
  if (rc != SQLITE_DONE) return Error{database.LastError()};
  return stores;
}

// Goes through the list twice, so that an exact name wins over an older store that differs only in
// case. In the second pass the lowest id wins. Stores takes the mutex itself, so it must not be
// held here.
Result<std::optional<StoreInfo>> SqliteMessageStores::FindStore(std::u16string_view name) {
  auto stores = Stores();
  if (!stores) return Error{stores.ErrorMessage()};
  for (auto& store : *stores) {
    if (store.name == name) return std::optional<StoreInfo>(store);
  }
  for (auto& store : *stores) {
    if (EqualsIgnoreCase(store.name, name)) return std::optional<StoreInfo>(store);
  }
  return std::optional<StoreInfo>();
}

// Gives the first matching row, or an empty optional when there is none, which is not an error.
// The condition becomes part of the SQL text, so callers pass fixed text and supply the values
// through bind.
Result<std::optional<StoredObject>> SqliteMessageStores::FindObjectLocked(
    std::string_view where, const std::function<void(SqliteStatement&)>& bind) {
  std::string sql =
      std::string("SELECT ") + kObjectColumns + " FROM objects WHERE " + std::string(where);
  auto select = database.Prepare(sql);
  if (!select) return Error{select.ErrorMessage()};
  bind(*select);
  int rc = select->Step();
  if (rc == SQLITE_ROW) return std::optional<StoredObject>(ObjectOfRow(*select));
  if (rc != SQLITE_DONE) return Error{database.LastError()};
  return std::optional<StoredObject>();
}

Result<std::optional<StoredObject>> SqliteMessageStores::FindObject(
    std::span<const std::uint8_t> entryId) {
  // An empty ID names no object, so the answer is ready without a query.
  if (entryId.empty()) return std::optional<StoredObject>();
  std::lock_guard lock(mutex);
  return FindObjectLocked("entry_id = ?1", [&](SqliteStatement& s) { s.Bind(1, entryId); });
}

Result<std::optional<StoredObject>> SqliteMessageStores::FindObject(std::int64_t id) {
  std::lock_guard lock(mutex);
  return FindObjectLocked("id = ?1", [&](SqliteStatement& s) { s.Bind(1, id); });
}

// Matches the saved role key and not the display name, so a folder is found whatever it is called.
Result<std::optional<StoredObject>> SqliteMessageStores::Folder(std::int64_t storeId,
                                                                FolderRole role) {
  std::lock_guard lock(mutex);
  return FindObjectLocked("store_id = ?1 AND type = ?2 AND role = ?3", [&](SqliteStatement& s) {
    s.Bind(1, storeId).Bind(2, std::int64_t{MAPI_FOLDER}).Bind(3, RoleInfo(role).key);
  });
}

// Adds its own ORDER BY after the condition, so the condition must not bring one, unlike with
// FindObjectLocked. Callers such as SmsDelivery::DeliverKept count on the order by id.
Result<std::vector<StoredObject>> SqliteMessageStores::ListObjectsLocked(
    std::string_view where, const std::function<void(SqliteStatement&)>& bind) {
  auto select = database.Prepare(std::string("SELECT ") + kObjectColumns + " FROM objects WHERE " +
                                 std::string(where) + " ORDER BY id");
  if (!select) return Error{select.ErrorMessage()};
  bind(*select);
  std::vector<StoredObject> objects;
  int rc;
  while ((rc = select->Step()) == SQLITE_ROW) objects.push_back(ObjectOfRow(*select));
  if (rc != SQLITE_DONE) return Error{database.LastError()};
  return objects;
}

Result<std::vector<StoredObject>> SqliteMessageStores::Folders(std::int64_t storeId) {
  std::lock_guard lock(mutex);
  return ListObjectsLocked("store_id = ?1 AND type = ?2", [&](SqliteStatement& s) {
    s.Bind(1, storeId).Bind(2, std::int64_t{MAPI_FOLDER});
  });
}

// An id that is no folder's gives an empty list, not an error. The index on parent_id and id
// serves both the filter and the order.
Result<std::vector<StoredObject>> SqliteMessageStores::Messages(std::int64_t folderId) {
  std::lock_guard lock(mutex);
  return ListObjectsLocked("parent_id = ?1 AND type = ?2", [&](SqliteStatement& s) {
    s.Bind(1, folderId).Bind(2, std::int64_t{MAPI_MESSAGE});
  });
}

// One common bit is enough: with bits 6, a status of 4 matches (4 & 6 = 4) and a status of 1 does
// not (1 & 6 = 0). A message that has no status property is left out.
Result<std::vector<StoredObject>> SqliteMessageStores::MessagesWithStatus(std::int64_t folderId,
                                                                          std::int64_t bits) {
  std::lock_guard lock(mutex);
  return ListObjectsLocked(
      "parent_id = ?1 AND type = ?2 AND EXISTS (SELECT 1 FROM properties"
      " WHERE object_id = objects.id AND prop_id = ?3 AND (value & ?4) != 0)",
      [&](SqliteStatement& s) {
        s.Bind(1, folderId)
            .Bind(2, std::int64_t{MAPI_MESSAGE})
            .Bind(3, std::int64_t{PROP_ID(PR_MSG_STATUS)})
            .Bind(4, bits);
      });
}

// Compares the stored bytes, so text has to match exactly, case included. The ORDER BY at the end
// of the condition picks the message with the lowest id when several match.
Result<std::optional<StoredObject>> SqliteMessageStores::FindMessage(std::int64_t folderId,
                                                                     const Property& property) {
  std::lock_guard lock(mutex);
  return FindObjectLocked(
      "parent_id = ?1 AND type = ?2 AND EXISTS (SELECT 1 FROM properties"
      " WHERE object_id = objects.id AND prop_id = ?3 AND value = ?4) ORDER BY id",
      [&](SqliteStatement& s) {
        s.Bind(1, folderId)
            .Bind(2, std::int64_t{MAPI_MESSAGE})
            .Bind(3, std::int64_t{property.Id()});
        BindValue(s, 4, property);
      });
}

// The map is keyed by property id without the type. A value that cannot be read back is left out,
// and an object that does not exist gives an empty map, not an error.
Result<PropertyMap> SqliteMessageStores::ReadPropertiesLocked(std::int64_t objectId) {
  auto select = database.Prepare("SELECT prop_id, tag, value FROM properties WHERE object_id = ?1");
  if (!select) return Error{select.ErrorMessage()};
  select->Bind(1, objectId);
  PropertyMap properties;
  int rc;
  while ((rc = select->Step()) == SQLITE_ROW) {
    auto tag = static_cast<ULONG>(select->Int(1));
    if (auto value = ValueOfRow(*select, tag, 2)) {
      properties.emplace(static_cast<ULONG>(select->Int(0)), std::move(*value));
    }
  }
  if (rc != SQLITE_DONE) return Error{database.LastError()};
  return properties;
}

Result<PropertyMap> SqliteMessageStores::ReadProperties(std::int64_t objectId) {
  std::lock_guard lock(mutex);
  return ReadPropertiesLocked(objectId);
}

// Gives the number of messages and how many of them are unread. With one message flagged read, one
// with flags 0 and one without flags the answer is 3 and 2, as the inner coalesce takes missing
// flags for 0. The outer one is for an empty folder, where sum gives NULL.
Result<std::pair<std::int64_t, std::int64_t>> SqliteMessageStores::FolderCounts(
    std::int64_t folderId) {
  std::lock_guard lock(mutex);
  auto select = database.Prepare(
      "SELECT count(*), coalesce(sum((coalesce(p.value, 0) & ?3) = 0), 0) FROM objects o"
      " LEFT JOIN properties p ON p.object_id = o.id AND p.prop_id = ?2"
      " WHERE o.parent_id = ?1 AND o.type = ?4");
  if (!select) return Error{select.ErrorMessage()};
  select->Bind(1, folderId)
      .Bind(2, std::int64_t{PROP_ID(PR_MESSAGE_FLAGS)})
      .Bind(3, std::int64_t{MSGFLAG_READ})
      .Bind(4, std::int64_t{MAPI_MESSAGE});
  // An aggregate without GROUP BY gives one row even for an empty folder, so anything else is a
  // failure.
  if (select->Step() != SQLITE_ROW) return Error{database.LastError()};
  return std::pair<std::int64_t, std::int64_t>{select->Int(0), select->Int(1)};
}

// Turns a missing message into an error, which makes the surrounding transaction stop before its
// commit. The type is part of the condition, so a folder's id is not taken for a message's.
Result<StoredObject> SqliteMessageStores::RequireMessageLocked(std::int64_t messageId) {
  auto found = FindObjectLocked("id = ?1 AND type = ?2", [&](SqliteStatement& s) {
    s.Bind(1, messageId).Bind(2, std::int64_t{MAPI_MESSAGE});
  });
  if (!found) return Error{found.ErrorMessage()};
  if (!*found) return Error{"no message " + std::to_string(messageId)};
  return **found;
}

// The same for folders; it keeps messages from being put under a store or under another message.
Result<StoredObject> SqliteMessageStores::RequireFolderLocked(std::int64_t folderId) {
  auto found = FindObjectLocked("id = ?1 AND type = ?2", [&](SqliteStatement& s) {
    s.Bind(1, folderId).Bind(2, std::int64_t{MAPI_FOLDER});
  });
  if (!found) return Error{found.ErrorMessage()};
  if (!*found) return Error{"no folder " + std::to_string(folderId)};
  return **found;
}

// Must run inside the transaction that makes the change, so that the log and the objects cannot
// disagree. Callers do it last, when the rows it speaks of are written.
Result<void> SqliteMessageStores::RecordChangeLocked(const StoredObject& message, ULONG event,
                                                     const EntryId& parentId,
                                                     const EntryId& oldEntryId,
                                                     const EntryId& oldParentId) {
  auto insert = database.Prepare(
      "INSERT INTO changes (store_id, event, object_type, entry_id, parent_entry_id, old_entry_id,"
      " old_parent_entry_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert) return Error{insert.ErrorMessage()};
  insert->Bind(1, message.storeId)
      .Bind(2, std::int64_t{event})
      .Bind(3, std::int64_t{message.type})
      .Bind(4, std::span<const std::uint8_t>(message.entryId));
  BindOptionalBlob(*insert, 5, parentId);
  BindOptionalBlob(*insert, 6, oldEntryId);
  BindOptionalBlob(*insert, 7, oldParentId);
  if (!insert->Run()) return Error{database.LastError()};
  auto prune = database.Prepare("DELETE FROM changes WHERE seq <= ?1");
  if (!prune) return Error{prune.ErrorMessage()};
  // The new row's id is its seq. After seq 10005 the bound is 5, so 6 to 10005 stay, which is
  // 10000 changes. Up to seq 10000 the bound is 0 or less and nothing is deleted.
  prune->Bind(1, database.LastInsertRowId() - kKeptChanges);
  if (!prune->Run()) return Error{database.LastError()};
  return {};
}

Result<StoredObject> SqliteMessageStores::CreateMessage(std::int64_t folderId,
                                                        const std::vector<Property>& set) {
  // An empty state makes WriteServerStateLocked return at once, so only the message is written.
  return CreateFetchedMessage(folderId, set, {});
}

// Message, properties, server state and change are committed together, so an interruption cannot
// leave a stored message that the state does not know of, or the reverse. The state is filed under
// the store that owns the folder.
Result<StoredObject> SqliteMessageStores::CreateFetchedMessage(std::int64_t folderId,
                                                               const std::vector<Property>& set,
                                                               const ServerState& state) {
  // Filled from inside the callback, because Transaction itself gives back no value. It counts
  // only once the commit has succeeded.
  StoredObject message;
  auto made = Transaction([&]() -> Result<void> {
    auto folder = RequireFolderLocked(folderId);
    if (!folder) return Error{folder.ErrorMessage()};
    auto inserted =
        InsertObjectLocked(MAPI_MESSAGE, folder->storeId, folder->id, "", NewEntryId(MAPI_MESSAGE));
    if (!inserted) return Error{inserted.ErrorMessage()};
    message = *inserted;
    if (auto written = WritePropertiesLocked(message.id, set); !written) return written;
    if (auto kept = WriteServerStateLocked(folder->storeId, state); !kept) return kept;
    return RecordChangeLocked(message, fnevObjectCreated, folder->entryId);
  });
  if (!made) return Error{made.ErrorMessage()};
  return message;
}

// A name without a value is missing from the map, since writing an empty value removes its row.
Result<ServerState> SqliteMessageStores::ReadServerState(std::int64_t storeId) {
  std::lock_guard lock(mutex);
  auto select = database.Prepare("SELECT name, value FROM server_state WHERE store_id = ?1");
  if (!select) return Error{select.ErrorMessage()};
  select->Bind(1, storeId);
  ServerState state;
  int rc;
  while ((rc = select->Step()) == SQLITE_ROW) state.emplace(select->Text(0), select->Text(1));
  if (rc != SQLITE_DONE) return Error{database.LastError()};
  return state;
}

// Changes only the names in the set; others keep their values. Given "a" with "7" and "b" with an
// empty value, it writes "a" and deletes the row of "b".
Result<void> SqliteMessageStores::WriteServerStateLocked(std::int64_t storeId,
                                                         const ServerState& set) {
  if (set.empty()) return {};
  auto write = database.Prepare(
      "INSERT INTO server_state (store_id, name, value) VALUES (?1, ?2, ?3)"
      " ON CONFLICT (store_id, name) DO UPDATE SET value = excluded.value");
  auto remove = database.Prepare("DELETE FROM server_state WHERE store_id = ?1 AND name = ?2");
  if (!write) return Error{write.ErrorMessage()};
  if (!remove) return Error{remove.ErrorMessage()};
  for (const auto& [name, value] : set) {
    SqliteStatement& statement = value.empty() ? *remove : *write;
    statement.Reset();
    statement.Bind(1, storeId).Bind(2, name);
    // Only the insert has a third parameter; the delete needs no more than the store and the name.
    if (!value.empty()) statement.Bind(3, value);
    if (!statement.Run()) return Error{database.LastError()};
  }
  return {};
}

// Commits by itself and not through Transaction: no change is logged here, so there is nothing to
// ring the bell for.
Result<void> SqliteMessageStores::WriteServerState(std::int64_t storeId, const ServerState& set) {
  std::lock_guard lock(mutex);
  SqliteTransaction transaction(database);
  if (!transaction.Begun()) return Error{database.LastError()};
  if (auto written = WriteServerStateLocked(storeId, set); !written) return written;
  return transaction.Commit();
}

// Sets first and removes afterwards, so an id in both lists ends up removed. The removed ids are
// bare property ids, without the type. Removing one that the message lacks is no error, and the
// change is logged even then.
Result<void> SqliteMessageStores::ModifyMessage(std::int64_t messageId,
                                                const std::vector<Property>& set,
                                                const std::vector<ULONG>& removedIds) {
  return Transaction([&]() -> Result<void> {
    auto message = RequireMessageLocked(messageId);
    if (!message) return Error{message.ErrorMessage()};
    // Needed only for the change entry, which names the parent by its entry ID and not by its row
    // id.
    auto folder = RequireFolderLocked(message->parentId);
    if (!folder) return Error{folder.ErrorMessage()};
    if (auto written = WritePropertiesLocked(message->id, set); !written) return written;
    auto remove = database.Prepare("DELETE FROM properties WHERE object_id = ?1 AND prop_id = ?2");
    if (!remove) return Error{remove.ErrorMessage()};
    for (ULONG id : removedIds) {
      remove->Reset();
      remove->Bind(1, message->id).Bind(2, std::int64_t{id});
      if (!remove->Run()) return Error{database.LastError()};
    }
    return RecordChangeLocked(*message, fnevObjectModified, folder->entryId);
  });
}

// Only the parent changes: the message keeps its id and entry ID, so references to it stay good.
// The log entry therefore has the same entry ID as new and old, and the two folders tell where it
// went. The properties in set are written in the same transaction.
Result<void> SqliteMessageStores::MoveMessage(std::int64_t messageId, std::int64_t folderId,
                                              const std::vector<Property>& set) {
  return Transaction([&]() -> Result<void> {
    auto message = RequireMessageLocked(messageId);
    if (!message) return Error{message.ErrorMessage()};
    auto from = RequireFolderLocked(message->parentId);
    if (!from) return Error{from.ErrorMessage()};
    auto to = RequireFolderLocked(folderId);
    if (!to) return Error{to.ErrorMessage()};
    // The update below leaves store_id alone, so a move to another store would leave the message
    // filed under the old one.
    if (to->storeId != message->storeId) return Error{"a message moves only within its store"};
    auto move = database.Prepare("UPDATE objects SET parent_id = ?2 WHERE id = ?1");
    if (!move) return Error{move.ErrorMessage()};
    move->Bind(1, message->id).Bind(2, to->id);
    if (!move->Run()) return Error{database.LastError()};
    if (auto written = WritePropertiesLocked(message->id, set); !written) return written;
    return RecordChangeLocked(*message, fnevObjectMoved, to->entryId, message->entryId,
                              from->entryId);
  });
}

// The copy is a new object with an entry ID of its own. Its log entry names the copy first and the
// original, with the original's folder, as the old ones.
Result<StoredObject> SqliteMessageStores::CopyMessage(std::int64_t messageId,
                                                      std::int64_t folderId) {
  StoredObject copy;
  auto made = Transaction([&]() -> Result<void> {
    auto message = RequireMessageLocked(messageId);
    if (!message) return Error{message.ErrorMessage()};
    auto from = RequireFolderLocked(message->parentId);
    if (!from) return Error{from.ErrorMessage()};
    auto to = RequireFolderLocked(folderId);
    if (!to) return Error{to.ErrorMessage()};
    if (to->storeId != message->storeId) return Error{"a message is copied only within its store"};
    auto inserted =
        InsertObjectLocked(MAPI_MESSAGE, to->storeId, to->id, "", NewEntryId(MAPI_MESSAGE));
    if (!inserted) return Error{inserted.ErrorMessage()};
    copy = *inserted;
    // Copied inside SQLite without being decoded, so the values arrive byte for byte, including
    // one that ValueOfRow could not read.
    auto duplicate = database.Prepare(
        "INSERT INTO properties (object_id, prop_id, tag, value)"
        " SELECT ?2, prop_id, tag, value FROM properties WHERE object_id = ?1");
    if (!duplicate) return Error{duplicate.ErrorMessage()};
    duplicate->Bind(1, message->id).Bind(2, copy.id);
    if (!duplicate->Run()) return Error{database.LastError()};
    return RecordChangeLocked(copy, fnevObjectCopied, to->entryId, message->entryId, from->entryId);
  });
  if (!made) return Error{made.ErrorMessage()};
  return copy;
}

Result<void> SqliteMessageStores::DeleteMessage(std::int64_t messageId) {
  return Transaction([&]() -> Result<void> {
    // Read before the rows go, because the change entry still needs the message's store and entry
    // ID.
    auto message = RequireMessageLocked(messageId);
    if (!message) return Error{message.ErrorMessage()};
    auto folder = RequireFolderLocked(message->parentId);
    if (!folder) return Error{folder.ErrorMessage()};
    // The schema has no foreign keys, so the properties must be deleted by hand. SQLite may give
    // the highest id out again once its row is gone: if message 9 was the last and left its
    // properties behind, the next message could get id 9 and take them over.
    for (const char* sql :
         {"DELETE FROM properties WHERE object_id = ?1", "DELETE FROM objects WHERE id = ?1"}) {
      auto remove = database.Prepare(sql);
      if (!remove) return Error{remove.ErrorMessage()};
      remove->Bind(1, message->id);
      if (!remove->Run()) return Error{database.LastError()};
    }
    return RecordChangeLocked(*message, fnevObjectDeleted, folder->entryId);
  });
}

// Gives 0 when nothing has been logged yet. A watcher that starts from this number sees only what
// happens afterwards.
Result<std::int64_t> SqliteMessageStores::LastChange() {
  std::lock_guard lock(mutex);
  auto select = database.Prepare("SELECT coalesce(max(seq), 0) FROM changes");
  if (!select) return Error{select.ErrorMessage()};
  if (select->Step() != SQLITE_ROW) return Error{database.LastError()};
  return select->Int(0);
}

// The given seq itself is not included: after LastChange gave 12, asking with 12 gives 13 and
// later, oldest first. The caller passes the seq of the last change it handled to go on from
// there.
Result<std::vector<StoreChange>> SqliteMessageStores::ChangesAfter(std::int64_t seq) {
  std::lock_guard lock(mutex);
  auto select = database.Prepare(
      "SELECT seq, store_id, event, object_type, entry_id, parent_entry_id, old_entry_id,"
      " old_parent_entry_id FROM changes WHERE seq > ?1 ORDER BY seq");
  if (!select) return Error{select.ErrorMessage()};
  select->Bind(1, seq);
  std::vector<StoreChange> changes;
  int rc;
  while ((rc = select->Step()) == SQLITE_ROW) {
    changes.push_back(StoreChange{select->Int(0), select->Int(1),
                                  static_cast<ULONG>(select->Int(2)),
                                  static_cast<ULONG>(select->Int(3)), select->Blob(4),
                                  select->Blob(5), select->Blob(6), select->Blob(7)});
  }
  if (rc != SQLITE_DONE) return Error{database.LastError()};
  return changes;
}

}  // namespace corv::device
