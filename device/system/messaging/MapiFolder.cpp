/*
 * Turns the folder calls into reads and changes of the store behind core, with the StoredObject
 * given at construction saying which folder is meant. Listing hands ids to a MapiTable, and making
 * a message gives an unsaved MapiMessage that reaches the store at its SaveChanges. Copying,
 * moving and deleting pass each list entry through MessageHere, which keeps them to messages lying
 * in this folder. Entries are handled one by one in list order, so a failure part way leaves the
 * earlier ones done.
 */
#include "device/system/messaging/MapiFolder.h"

#include "base/ComPtr.h"
#include "device/system/messaging/MapiMessage.h"
#include "device/system/messaging/MapiTable.h"
#include "device/system/messaging/MessagingCore.h"

namespace corv::device {

MapiFolder::MapiFolder(std::shared_ptr<MessagingCore> core, StoredObject folder)
    : MapiPropObject(std::move(core)), folder(std::move(folder)) {}

HRESULT MapiFolder::QueryInterface(REFIID iid, void** object) {
  return QueryAmong(iid, object,
                    {IID_IUnknown, IID_IMAPIProp, IID_IMAPIContainer, IID_IMAPIFolder});
}

Result<PropertyMap> MapiFolder::CurrentProperties() { return core->PropertiesOf(folder); }

HRESULT MapiFolder::GetContentsTable(ULONG, IMAPITable** table) {
  if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
  *table = nullptr;
  auto messages = core->Stores().Messages(folder.id);
  if (!messages) return MAPI_E_CALL_FAILED;
  // The table gets only ids; it reads each message's values when a row is asked for, so later
  // changes still show.
  std::vector<std::int64_t> ids;
  for (const StoredObject& message : *messages) ids.push_back(message.id);
  *table = new MapiTable(core, std::move(ids),
                         {PR_ENTRYID, PR_SUBJECT_W, PR_SENDER_NAME_W, PR_MESSAGE_FLAGS,
                          PR_MSG_STATUS, PR_MESSAGE_DELIVERY_TIME});
  return S_OK;
}

HRESULT MapiFolder::CreateMessage(LPCIID iid, ULONG, IMessage** message) {
  if (message == nullptr) return MAPI_E_INVALID_PARAMETER;
  *message = nullptr;
  // A null iid means the default interface. The three accepted ones all lie on the single IMessage
  // chain, so the same pointer serves for each.
  if (iid != nullptr && !(*iid == IID_IMessage || *iid == IID_IMAPIProp || *iid == IID_IUnknown)) {
    return MAPI_E_INTERFACE_NOT_SUPPORTED;
  }
  *message = MapiMessage::Unsaved(core, folder);
  return S_OK;
}

// Has three outcomes callers must tell apart: an Error when the lookup fails, an empty optional
// when the entry is no message of this folder, and otherwise the message.
Result<std::optional<StoredObject>> MapiFolder::MessageHere(const SBinary& entry) {
  auto found = core->Stores().FindObject(std::span<const std::uint8_t>(entry.lpb, entry.cb));
  if (!found) return Error{found.ErrorMessage()};
  if (!*found || (*found)->type != MAPI_MESSAGE || (*found)->parentId != folder.id) {
    return std::optional<StoredObject>();
  }
  return *found;
}

HRESULT MapiFolder::CopyMessages(LPENTRYLIST messages, LPCIID, LPVOID destination, ULONG_PTR,
                                 IMAPIProgress*, ULONG flags) {
  if (messages == nullptr || destination == nullptr) return MAPI_E_INVALID_PARAMETER;
  // The destination is named by its identifier, so that any folder object will do.
  auto* target = static_cast<IMAPIFolder*>(destination);
  SizedSPropTagArray<1> entryTag{1, {PR_ENTRYID}};
  ULONG count = 0;
  LPSPropValue values = nullptr;
  HRESULT read = target->GetProps(entryTag.Get(), 0, &count, &values);
  StoredObject to;
  HRESULT found = MAPI_E_INVALID_PARAMETER;
  // GetProps answers a missing identifier with a warning and a PT_ERROR value, so both the result
  // and the type are tested before bin is read.
  if (read == S_OK && count == 1 && PROP_TYPE(values[0].ulPropTag) == PT_BINARY) {
    found = core->Find(values[0].Value.bin.cb, reinterpret_cast<LPENTRYID>(values[0].Value.bin.lpb),
                       to);
  }
  // The identifier's bytes lie inside this buffer, so it can be freed only after Find has used
  // them.
  FreeMapiBuffer(values);
  if (FAILED(found)) return found;
  if (to.type != MAPI_FOLDER || to.storeId != folder.storeId) return MAPI_E_NO_SUPPORT;
  bool passedOver = false;
  for (ULONG i = 0; i < messages->cValues; ++i) {
    auto message = MessageHere(messages->lpbin[i]);
    // A store that cannot be read is a failed call, not a message passed over.
    if (!message) return MAPI_E_CALL_FAILED;
    // With three entries of which the second lies elsewhere, the first and third are still handled
    // and the call ends in MAPI_W_PARTIAL_COMPLETION.
    if (!*message) {
      passedOver = true;
      continue;
    }
    bool done = (flags & MESSAGE_MOVE) != 0
                    ? core->Stores().MoveMessage((*message)->id, to.id).Ok()
                    : core->Stores().CopyMessage((*message)->id, to.id).Ok();
    if (!done) return MAPI_E_CALL_FAILED;
  }
  return passedOver ? MAPI_W_PARTIAL_COMPLETION : S_OK;
}

HRESULT MapiFolder::DeleteMessages(LPENTRYLIST messages, ULONG_PTR, IMAPIProgress*, ULONG) {
  if (messages == nullptr) return MAPI_E_INVALID_PARAMETER;
  bool passedOver = false;
  for (ULONG i = 0; i < messages->cValues; ++i) {
    auto message = MessageHere(messages->lpbin[i]);
    // A store that cannot be read is a failed call, not a message passed over.
    if (!message) return MAPI_E_CALL_FAILED;
    // An entry listed twice is deleted once: the second lookup no longer finds it, and it counts
    // as passed over.
    if (!*message) {
      passedOver = true;
      continue;
    }
    if (!core->Stores().DeleteMessage((*message)->id)) return MAPI_E_CALL_FAILED;
  }
  return passedOver ? MAPI_W_PARTIAL_COMPLETION : S_OK;
}

}  // namespace corv::device
