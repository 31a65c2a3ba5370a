// SqliteMessageStores: the device's message stores in DIR/messaging.db, shared by
// every process of the device. Objects (stores, their folders, messages) have a
// number, an entry identifier and a parent; their properties are rows of their own.
// Every change of a message is one transaction that also appends its notification
// to the change log, and rings the change bell after the commit, so that every
// process's watcher delivers it; the log's order is the commit order. One
// connection per object, used under its lock by any thread of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "device/system/Export.h"
#include "device/system/kernel/ChangeBell.h"
#include "device/system/messaging/EntryId.h"
#include "device/system/messaging/Property.h"
#include "device/system/sqlite/Sqlite.h"

namespace corv::device {

// The bell every change of the message stores rings.
inline constexpr const char* kMessagingBell = "messaging";

// The five folders of every store.
enum class FolderRole { Inbox, Outbox, SentItems, Drafts, DeletedItems };

struct FolderRoleInfo {
  FolderRole role;
  // The key kept in the database and used by the command line.
  const char* key;
  // The folder's display name.
  const char16_t* name;
  // The store property that names the folder.
  ULONG storeTag;
};
CORV_SYSTEM_API const std::vector<FolderRoleInfo>& FolderRoles();
CORV_SYSTEM_API const FolderRoleInfo& RoleInfo(FolderRole role);

// What a store holds: the phone's own SMS, MMS and ActiveSync stores, or an e-mail
// account's.
enum class StoreKind { Sms, Mms, ActiveSync, Account };

// The kinds whose stores hold e-mail.
inline bool IsMailStore(StoreKind kind) {
  return kind == StoreKind::Account || kind == StoreKind::ActiveSync;
}

struct StoredObject {
  std::int64_t id = 0;
  EntryId entryId;
  // MAPI_STORE, MAPI_FOLDER or MAPI_MESSAGE.
  ULONG type = 0;
  // The store the object belongs to; a store names itself.
  std::int64_t storeId = 0;
  // The folder of a message; 0 for stores and folders.
  std::int64_t parentId = 0;
  // A folder's role key, or a store's kind.
  std::string role;
};

// Names and values that a send/receive keeps of an account's server.
using ServerState = std::map<std::string, std::string>;

struct StoreInfo {
  StoredObject object;
  std::u16string name;
  StoreKind kind = StoreKind::Account;
};

// One notification of the change log.
struct StoreChange {
  std::int64_t seq = 0;
  std::int64_t storeId = 0;
  ULONG event = 0;
  ULONG objectType = 0;
  EntryId entryId;
  EntryId parentId;
  EntryId oldEntryId;
  EntryId oldParentId;
};

class CORV_SYSTEM_API SqliteMessageStores {
 public:
  // Opens DIR/messaging.db, making it and its tables when missing.
  static Result<std::shared_ptr<SqliteMessageStores>> Open(const std::filesystem::path& file,
                                                           const std::filesystem::path& runDir);

  // Adds the store with its five folders unless a store of that name exists.
  Result<StoredObject> EnsureStore(std::u16string_view name, StoreKind kind);

  // The stores in the order they were made.
  Result<std::vector<StoreInfo>> Stores();
  // The store of that display name: the exact name first, else one that differs in
  // letter case only.
  Result<std::optional<StoreInfo>> FindStore(std::u16string_view name);
  Result<std::optional<StoredObject>> FindObject(std::span<const std::uint8_t> entryId);
  Result<std::optional<StoredObject>> FindObject(std::int64_t id);
  Result<std::optional<StoredObject>> Folder(std::int64_t storeId, FolderRole role);
  Result<std::vector<StoredObject>> Folders(std::int64_t storeId);
  // The messages of a folder, oldest first.
  Result<std::vector<StoredObject>> Messages(std::int64_t folderId);
  // The messages of a folder whose PR_MSG_STATUS has any of the bits, oldest first: a
  // send/receive looks for the few marked ones without reading every message.
  Result<std::vector<StoredObject>> MessagesWithStatus(std::int64_t folderId, std::int64_t bits);
  // The oldest message of the folder that holds the property with that value.
  Result<std::optional<StoredObject>> FindMessage(std::int64_t folderId, const Property& property);
  Result<PropertyMap> ReadProperties(std::int64_t objectId);
  // A folder's number of messages, and of unread ones.
  Result<std::pair<std::int64_t, std::int64_t>> FolderCounts(std::int64_t folderId);

  // A new message in the folder with the properties: "created".
  Result<StoredObject> CreateMessage(std::int64_t folderId, const std::vector<Property>& set);
  // Sets and removes properties of a message: "modified".
  Result<void> ModifyMessage(std::int64_t messageId, const std::vector<Property>& set,
                             const std::vector<ULONG>& removedIds = {});
  // Moves a message to another folder of its store, setting the properties on the
  // way: "moved", its identifier unchanged.
  Result<void> MoveMessage(std::int64_t messageId, std::int64_t folderId,
                           const std::vector<Property>& set = {});
  // A copy with an identifier of its own in the folder: "copied".
  Result<StoredObject> CopyMessage(std::int64_t messageId, std::int64_t folderId);
  Result<void> DeleteMessage(std::int64_t messageId);

  // What an account's send/receive remembers of its server, by name (an IMAP
  // mailbox's UIDVALIDITY and highest fetched UID, the POP3 UIDLs fetched).
  Result<ServerState> ReadServerState(std::int64_t storeId);
  // Sets the names' values; an empty value removes its name.
  Result<void> WriteServerState(std::int64_t storeId, const ServerState& set);
  // A message fetched from the store's server: CreateMessage and WriteServerState in
  // one transaction, so that a crash neither loses the message nor fetches it twice.
  Result<StoredObject> CreateFetchedMessage(std::int64_t folderId, const std::vector<Property>& set,
                                            const ServerState& state);

  // The newest change's number; 0 when there is none.
  Result<std::int64_t> LastChange();
  // The changes after seq, oldest first.
  Result<std::vector<StoreChange>> ChangesAfter(std::int64_t seq);

 private:
  SqliteMessageStores(SqliteDatabase database, std::filesystem::path runDir);

  Result<std::optional<StoredObject>> FindObjectLocked(
      std::string_view where, const std::function<void(SqliteStatement&)>& bind);
  // Every object the condition selects, oldest first.
  Result<std::vector<StoredObject>> ListObjectsLocked(
      std::string_view where, const std::function<void(SqliteStatement&)>& bind);
  Result<PropertyMap> ReadPropertiesLocked(std::int64_t objectId);
  Result<void> WritePropertiesLocked(std::int64_t objectId, const std::vector<Property>& set);
  Result<StoredObject> InsertObjectLocked(ULONG type, std::int64_t storeId, std::int64_t parentId,
                                          const std::string& role, const EntryId& entryId);
  Result<void> RecordChangeLocked(const StoredObject& message, ULONG event, const EntryId& parentId,
                                  const EntryId& oldEntryId = {}, const EntryId& oldParentId = {});
  Result<void> WriteServerStateLocked(std::int64_t storeId, const ServerState& set);
  Result<StoredObject> RequireMessageLocked(std::int64_t messageId);
  Result<StoredObject> RequireFolderLocked(std::int64_t folderId);
  // Runs change inside an immediate transaction; rings the bell after the commit.
  Result<void> Transaction(const std::function<Result<void>()>& change);

  std::filesystem::path runDir;
  std::mutex mutex;
  SqliteDatabase database;
};

}  // namespace corv::device
