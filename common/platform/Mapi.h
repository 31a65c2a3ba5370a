// The messaging library's objects: the session, tables, stores, folders, messages,
// advise sinks and the SMS transport's rule clients, with the platform's method
// names and argument meaning. All are reference counted (platform/Com.h); an
// interface pointer handed out carries one reference for the receiver to release.
// Results are HRESULTs; a GetProps that could not give every value succeeds with
// MAPI_W_ERRORS_RETURNED and marks the missing values with PT_ERROR.
#pragma once

#include "platform/Com.h"
#include "platform/MapiTypes.h"

using LPCIID = const IID*;

class IMessage;
class IMAPITable;
// The platform's progress reporter; the system always passes null.
class IMAPIProgress;

// Receives a store's notifications: one call per batch, on the thread that advised,
// while it pumps its message queue. The array belongs to the caller for the call.
class IMAPIAdviseSink : public IUnknown {
 public:
  virtual ULONG OnNotify(ULONG count, LPNOTIFICATION notifications) = 0;

 protected:
  ~IMAPIAdviseSink() = default;
};

// An object with properties: a store, a folder or a message.
class IMAPIProp : public IUnknown {
 public:
  // The values of the tags, in tag order, in one buffer for MAPIFreeBuffer. A value
  // the object lacks comes back as PROP_TAG(PT_ERROR, id) with MAPI_E_NOT_FOUND, and
  // the result is MAPI_W_ERRORS_RETURNED. Null tags give every property.
  virtual HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count,
                           LPSPropValue* values) = 0;
  // Changes properties of the object, kept until SaveChanges. Values that cannot be
  // set are listed in *problems (when asked for), freed with MAPIFreeBuffer.
  virtual HRESULT SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) = 0;
  virtual HRESULT DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) = 0;
  // Stores the changes; a message that was created is there from now on.
  virtual HRESULT SaveChanges(ULONG flags) = 0;

 protected:
  ~IMAPIProp() = default;
};

// Rows of objects, one column per tag that SetColumns chose.
class IMAPITable : public IUnknown {
 public:
  virtual HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) = 0;
  // Up to rowCount rows from the table's cursor on, which moves past them; none at
  // the end. The rows are freed with FreeProws.
  virtual HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) = 0;
  virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;

 protected:
  ~IMAPITable() = default;
};

class IMAPIContainer : public IMAPIProp {
 public:
  // The messages of a folder, oldest first.
  virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;

 protected:
  ~IMAPIContainer() = default;
};

class IMAPIFolder : public IMAPIContainer {
 public:
  // A new message in this folder; it exists once its SaveChanges succeeded.
  virtual HRESULT CreateMessage(LPCIID iid, ULONG flags, IMessage** message) = 0;
  // Copies the messages to destination (an IMAPIFolder), or moves them with
  // MESSAGE_MOVE; a moved message keeps its entry identifier.
  virtual HRESULT CopyMessages(LPENTRYLIST messages, LPCIID iid, LPVOID destination,
                               ULONG_PTR uiParam, IMAPIProgress* progress, ULONG flags) = 0;
  virtual HRESULT DeleteMessages(LPENTRYLIST messages, ULONG_PTR uiParam, IMAPIProgress* progress,
                                 ULONG flags) = 0;

 protected:
  ~IMAPIFolder() = default;
};

class IMessage : public IMAPIProp {
 public:
  // Sets the read flag, or clears it with CLEAR_READ_FLAG; at once, without
  // SaveChanges.
  virtual HRESULT SetReadFlag(ULONG flags) = 0;

 protected:
  ~IMessage() = default;
};

class IMsgStore : public IMAPIProp {
 public:
  // Subscribes sink to the changes of the whole store (no identifier) or of one
  // folder or message, for the events of eventMask; *connection names the
  // subscription for Unadvise. The sink is called on the calling thread.
  virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID entryID, ULONG eventMask, IMAPIAdviseSink* sink,
                         ULONG* connection) = 0;
  virtual HRESULT Unadvise(ULONG connection) = 0;
  virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2,
                                  LPENTRYID entryID2, ULONG flags, ULONG* result) = 0;
  // Opens a folder or message of this store; *objectType tells which (MAPI_FOLDER,
  // MAPI_MESSAGE) when asked for. A null iid gives the object's own interface.
  virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG flags,
                            ULONG* objectType, LPUNKNOWN* object) = 0;

 protected:
  ~IMsgStore() = default;
};

class IMAPISession : public IUnknown {
 public:
  // One row per message store, in the device's order.
  virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG cbEntryID, LPENTRYID entryID, LPCIID iid,
                               ULONG flags, IMsgStore** store) = 0;
  // Opens a store, folder or message of any store.
  virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryID, LPCIID iid, ULONG flags,
                            ULONG* objectType, LPUNKNOWN* object) = 0;
  // *result is 1 when both name the same object, else 0.
  virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID entryID1, ULONG cbEntryID2,
                                  LPENTRYID entryID2, ULONG flags, ULONG* result) = 0;
  virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;

 protected:
  ~IMAPISession() = default;
};

// What a rule client may do with the messages it is shown.
enum MRCACCESS : int { MRC_ACCESS_NONE = 0, MRC_ACCESS_READ = 1, MRC_ACCESS_WRITE = 2 };
// What became of a message a rule client was shown.
enum MRCHANDLED : int {
  MRC_NOT_HANDLED = 0,
  MRC_HANDLED_CONTINUE = 1,
  MRC_HANDLED_DONTCONTINUE = 2
};

// A rule client of the SMS transport: shown every incoming SMS before the user sees
// it, on the transport's thread.
class IMailRuleClient : public IUnknown {
 public:
  virtual HRESULT Initialize(IMsgStore* store, MRCACCESS* access) = 0;
  // The SMS and the folder it was delivered to. A client that deleted it sets
  // *eventType to fnevObjectDeleted; *handled tells whether later clients see it.
  virtual HRESULT ProcessMessage(IMsgStore* store, ULONG cbMessage, LPENTRYID message,
                                 ULONG cbDestinationFolder, LPENTRYID destinationFolder,
                                 ULONG* eventType, MRCHANDLED* handled) = 0;

 protected:
  ~IMailRuleClient() = default;
};

namespace mapi_detail {
constexpr IID MapiIid(DWORD data1) {
  return IID{data1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}
}  // namespace mapi_detail

inline constexpr IID IID_IMAPISession = mapi_detail::MapiIid(0x00020300);
inline constexpr IID IID_IMAPITable = mapi_detail::MapiIid(0x00020301);
inline constexpr IID IID_IMAPIAdviseSink = mapi_detail::MapiIid(0x00020302);
inline constexpr IID IID_IMAPIProp = mapi_detail::MapiIid(0x00020303);
inline constexpr IID IID_IMsgStore = mapi_detail::MapiIid(0x00020306);
inline constexpr IID IID_IMessage = mapi_detail::MapiIid(0x00020307);
inline constexpr IID IID_IMAPIContainer = mapi_detail::MapiIid(0x0002030B);
inline constexpr IID IID_IMAPIFolder = mapi_detail::MapiIid(0x0002030C);
inline constexpr IID IID_IMailRuleClient = {
    0x96D2552D, 0xB83B, 0x4B48, {0x8E, 0x89, 0xDC, 0xC2, 0x65, 0x12, 0xDB, 0xA4}};
