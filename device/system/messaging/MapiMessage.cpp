/*
 * Keeps a message's unsaved edits beside its stored copy: changed holds new values and removed
 * holds ids to drop, both keyed by property id. SetProps and DeleteProps shift an id from one to
 * the other, CurrentProperties lays both over what the store holds, and SaveChanges passes them on
 * and empties them. Whether message has a value decides between the stored and the new path. The
 * mutex guards these members, since calls may come from several threads.
 */
#include "device/system/messaging/MapiMessage.h"

#include "device/system/messaging/MessagingCore.h"

namespace corv::device {
namespace {

// Properties the device computes, which no one sets.
bool IsComputed(ULONG id) {
  for (ULONG tag :
       {PR_ENTRYID, PR_RECORD_KEY, PR_OBJECT_TYPE, PR_STORE_ENTRYID, PR_PARENT_ENTRYID}) {
    // Only the id half of the tag is compared, so a computed property named with a different type
    // is refused too.
    if (PROP_ID(tag) == id) return true;
  }
  return false;
}

}  // namespace

MapiMessage::MapiMessage(std::shared_ptr<MessagingCore> core, std::optional<StoredObject> message,
                         StoredObject folder)
    : MapiPropObject(std::move(core)), message(std::move(message)), folder(std::move(folder)) {}

MapiMessage* MapiMessage::Existing(std::shared_ptr<MessagingCore> core, StoredObject message) {
  // The empty folder is never read, because folder is used only while message has no value.
  return new MapiMessage(std::move(core), message, StoredObject{});
}

MapiMessage* MapiMessage::Unsaved(std::shared_ptr<MessagingCore> core, StoredObject folder) {
  auto* made = new MapiMessage(std::move(core), std::nullopt, std::move(folder));
  // Placed in changed, these defaults are written by the first save, and a SetProps before then
  // can replace them.
  made->changed.emplace(PROP_ID(PR_MESSAGE_FLAGS),
                        Property::Number(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_READ));
  made->changed.emplace(PROP_ID(PR_MSG_STATUS), Property::Number(PR_MSG_STATUS, 0));
  return made;
}

HRESULT MapiMessage::QueryInterface(REFIID iid, void** object) {
  return QueryAmong(iid, object, {IID_IUnknown, IID_IMAPIProp, IID_IMessage});
}

Result<PropertyMap> MapiMessage::CurrentProperties() {
  std::lock_guard lock(mutex);
  PropertyMap properties;
  if (message) {
    auto stored = core->Stores().FindObject(message->id);
    if (!stored) return Error{stored.ErrorMessage()};
    // GetProps turns this error into MAPI_E_OBJECT_DELETED.
    if (!*stored) return Error{"the message was deleted"};
    auto read = core->PropertiesOf(**stored);
    if (!read) return read;
    properties = std::move(*read);
  } else {
    // An unsaved message has no identifier of its own yet, so only its type and its parent can be
    // computed.
    properties.insert_or_assign(PROP_ID(PR_OBJECT_TYPE),
                                Property::Number(PR_OBJECT_TYPE, MAPI_MESSAGE));
    properties.insert_or_assign(PROP_ID(PR_PARENT_ENTRYID),
                                Property::Binary(PR_PARENT_ENTRYID, folder.entryId));
  }
  // Removals go first so that an id in both sets keeps its changed value. That happens when an
  // unsaved message has its flags deleted and SetReadFlag then puts them back.
  for (ULONG id : removed) properties.erase(id);
  for (const auto& [id, property] : changed) properties.insert_or_assign(id, property);
  return properties;
}

HRESULT MapiMessage::SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) {
  if (problems != nullptr) *problems = nullptr;
  if (count > 0 && values == nullptr) return MAPI_E_INVALID_PARAMETER;
  std::vector<SPropProblem> refused;
  std::lock_guard lock(mutex);
  // Each value stands alone. Of three values with PR_ENTRYID second, the first and third are kept,
  // the problem array holds index 1 with MAPI_E_COMPUTED, and the call still returns S_OK.
  for (ULONG i = 0; i < count; ++i) {
    ULONG tag = values[i].ulPropTag;
    if (IsComputed(PROP_ID(tag))) {
      refused.push_back({i, tag, MAPI_E_COMPUTED});
      continue;
    }
    auto property = FromPropValue(values[i]);
    if (!property) {
      refused.push_back({i, tag, MAPI_E_NO_SUPPORT});
      continue;
    }
    // A new value cancels an earlier deletion; otherwise the save would both set and remove the
    // same id.
    removed.erase(property->Id());
    changed.insert_or_assign(property->Id(), std::move(*property));
  }
  if (problems != nullptr && !refused.empty()) {
    *problems = PackProblems(refused);
    if (*problems == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  return S_OK;
}

HRESULT MapiMessage::DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) {
  if (problems != nullptr) *problems = nullptr;
  if (tags == nullptr) return MAPI_E_INVALID_PARAMETER;
  std::vector<SPropProblem> refused;
  std::lock_guard lock(mutex);
  for (ULONG i = 0; i < tags->cValues; ++i) {
    ULONG id = PROP_ID(tags->aulPropTag[i]);
    if (IsComputed(id)) {
      refused.push_back({i, tags->aulPropTag[i], MAPI_E_COMPUTED});
      continue;
    }
    changed.erase(id);
    // The id is noted even if the message has no such property, as the stored copy is not
    // consulted here.
    removed.insert(id);
  }
  if (problems != nullptr && !refused.empty()) {
    *problems = PackProblems(refused);
    if (*problems == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  return S_OK;
}

HRESULT MapiMessage::SaveChanges(ULONG) {
  std::lock_guard lock(mutex);
  std::vector<Property> set;
  for (const auto& [id, property] : changed) set.push_back(property);
  if (!message) {
    auto created = core->Stores().CreateMessage(folder.id, set);
    if (!created) return MAPI_E_CALL_FAILED;
    // From here on the object is a stored message, so the next save modifies it instead of
    // creating a second one.
    message = *created;
  } else if (!set.empty() || !removed.empty()) {
    std::vector<ULONG> gone(removed.begin(), removed.end());
    if (!core->Stores().ModifyMessage(message->id, set, gone)) return MAPI_E_OBJECT_DELETED;
  }
  // Reached only when the store took the edits or there were none; a failed save returns earlier
  // and keeps them for another try.
  changed.clear();
  removed.clear();
  return S_OK;
}

HRESULT MapiMessage::SetReadFlag(ULONG flags) {
  bool read = (flags & CLEAR_READ_FLAG) == 0;
  std::lock_guard lock(mutex);
  if (!message) {
    // The subscript makes an empty entry if the flags were deleted, which the tag test then counts
    // as 0. Starting from MSGFLAG_UNSENT | MSGFLAG_READ, CLEAR_READ_FLAG leaves MSGFLAG_UNSENT.
    auto& current = changed[PROP_ID(PR_MESSAGE_FLAGS)];
    std::int64_t value = current.tag == PR_MESSAGE_FLAGS ? current.AsNumber() : 0;
    current = Property::Number(PR_MESSAGE_FLAGS,
                               read ? value | MSGFLAG_READ : value & ~std::int64_t{MSGFLAG_READ});
    return S_OK;
  }
  auto stored = core->Stores().ReadProperties(message->id);
  if (!stored) return MAPI_E_CALL_FAILED;
  std::int64_t before = NumberOr(*stored, PR_MESSAGE_FLAGS, 0);
  std::int64_t after = read ? before | MSGFLAG_READ : before & ~std::int64_t{MSGFLAG_READ};
  // Marking a read message as read again writes nothing, so the store sees no change.
  if (after == before) return S_OK;
  if (!core->Stores().ModifyMessage(message->id, {Property::Number(PR_MESSAGE_FLAGS, after)})) {
    return MAPI_E_OBJECT_DELETED;
  }
  return S_OK;
}

}  // namespace corv::device
