// The messaging library's data: property tags and values, row sets, entry
// identifiers and notifications, with the platform's layouts and values. Buffers of
// these that the library hands out are freed with Messaging::MAPIFreeBuffer (one
// call frees a value array with everything it points to) and row sets with
// Messaging::FreeProws.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Types.h"

using SCODE = LONG;
using FLAGS = ULONG;

// A property tag: the property's identifier in the high 16 bits, its type in the low.
inline constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
inline constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFF; }
inline constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
inline constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000) | type; }

inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_I2 = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_I8 = 0x0014;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_CLSID = 0x0048;
inline constexpr ULONG PT_BINARY = 0x0102;

// Properties of every object.
inline constexpr ULONG PR_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFF);
inline constexpr ULONG PR_OBJECT_TYPE = PROP_TAG(PT_LONG, 0x0FFE);
inline constexpr ULONG PR_RECORD_KEY = PROP_TAG(PT_BINARY, 0x0FF9);
inline constexpr ULONG PR_STORE_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFB);
inline constexpr ULONG PR_DISPLAY_NAME_W = PROP_TAG(PT_UNICODE, 0x3001);
inline constexpr ULONG PR_PARENT_ENTRYID = PROP_TAG(PT_BINARY, 0x0E09);

// Properties of a message store: its display name is the account name.
inline constexpr ULONG PR_CE_IPM_INBOX_ENTRYID = PROP_TAG(PT_BINARY, 0x8106);
inline constexpr ULONG PR_CE_IPM_DRAFTS_ENTRYID = PROP_TAG(PT_BINARY, 0x8107);
inline constexpr ULONG PR_IPM_OUTBOX_ENTRYID = PROP_TAG(PT_BINARY, 0x35E2);
inline constexpr ULONG PR_IPM_WASTEBASKET_ENTRYID = PROP_TAG(PT_BINARY, 0x35E3);
inline constexpr ULONG PR_IPM_SENTMAIL_ENTRYID = PROP_TAG(PT_BINARY, 0x35E4);

// Properties of a folder.
inline constexpr ULONG PR_CONTENT_COUNT = PROP_TAG(PT_LONG, 0x3602);
inline constexpr ULONG PR_CONTENT_UNREAD = PROP_TAG(PT_LONG, 0x3603);

// Properties of a message.
inline constexpr ULONG PR_MESSAGE_CLASS_W = PROP_TAG(PT_UNICODE, 0x001A);
inline constexpr ULONG PR_SUBJECT_W = PROP_TAG(PT_UNICODE, 0x0037);
inline constexpr ULONG PR_SENDER_NAME_W = PROP_TAG(PT_UNICODE, 0x0C1A);
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS_W = PROP_TAG(PT_UNICODE, 0x0C1F);
inline constexpr ULONG PR_INTERNET_MESSAGE_ID_W = PROP_TAG(PT_UNICODE, 0x1035);
inline constexpr ULONG PR_DISPLAY_TO_W = PROP_TAG(PT_UNICODE, 0x0E04);
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = PROP_TAG(PT_SYSTIME, 0x0E06);
inline constexpr ULONG PR_MESSAGE_FLAGS = PROP_TAG(PT_LONG, 0x0E07);
inline constexpr ULONG PR_MESSAGE_SIZE = PROP_TAG(PT_LONG, 0x0E08);
inline constexpr ULONG PR_MSG_STATUS = PROP_TAG(PT_LONG, 0x0E17);
inline constexpr ULONG PR_BODY_W = PROP_TAG(PT_UNICODE, 0x1000);

// PR_MESSAGE_FLAGS bits.
inline constexpr ULONG MSGFLAG_READ = 0x00000001;
inline constexpr ULONG MSGFLAG_UNMODIFIED = 0x00000002;
inline constexpr ULONG MSGFLAG_SUBMIT = 0x00000004;
inline constexpr ULONG MSGFLAG_UNSENT = 0x00000008;
inline constexpr ULONG MSGFLAG_HASATTACH = 0x00000010;
inline constexpr ULONG MSGFLAG_FROMME = 0x00000020;

// PR_MSG_STATUS bits. MSGSTATUS_REMOTE_DOWNLOAD marks a message that the user wants
// downloaded in full from the server; a message that arrived without its body
// carries MSGSTATUS_HEADERONLY.
inline constexpr ULONG MSGSTATUS_HIGHLIGHTED = 0x00000001;
inline constexpr ULONG MSGSTATUS_TAGGED = 0x00000002;
inline constexpr ULONG MSGSTATUS_HIDDEN = 0x00000004;
inline constexpr ULONG MSGSTATUS_DELMARKED = 0x00000008;
inline constexpr ULONG MSGSTATUS_REMOTE_DOWNLOAD = 0x00001000;
inline constexpr ULONG MSGSTATUS_REMOTE_DELETE = 0x00002000;
inline constexpr ULONG MSGSTATUS_HEADERONLY = 0x00010000;
inline constexpr ULONG MSGSTATUS_PARTIAL = 0x00020000;

// Object types (PR_OBJECT_TYPE, OpenEntry's object type, notifications).
inline constexpr ULONG MAPI_STORE = 1;
inline constexpr ULONG MAPI_FOLDER = 3;
inline constexpr ULONG MAPI_MESSAGE = 5;
inline constexpr ULONG MAPI_SESSION = 11;

// Flags of the calls.
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_UNICODE = 0x80000000;
inline constexpr ULONG MESSAGE_MOVE = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr ULONG FORCE_SAVE = 0x00000004;
inline constexpr ULONG MSGFLAG_SETREAD = 0x00000000;
inline constexpr ULONG CLEAR_READ_FLAG = 0x00000004;
inline constexpr ULONG TBL_NOWAIT = 0x00000001;

// Notification event types, also the bits of an advise's event mask.
inline constexpr ULONG fnevCriticalError = 0x00000001;
inline constexpr ULONG fnevNewMail = 0x00000002;
inline constexpr ULONG fnevObjectCreated = 0x00000004;
inline constexpr ULONG fnevObjectDeleted = 0x00000008;
inline constexpr ULONG fnevObjectModified = 0x00000010;
inline constexpr ULONG fnevObjectMoved = 0x00000020;
inline constexpr ULONG fnevObjectCopied = 0x00000040;

// Results of the messaging calls.
inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
inline constexpr HRESULT MAPI_E_NO_ACCESS = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = static_cast<HRESULT>(0x80040103);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = static_cast<HRESULT>(0x80040106);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = static_cast<HRESULT>(0x80040108);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = static_cast<HRESULT>(0x8004010A);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT MAPI_E_BAD_COLUMN = static_cast<HRESULT>(0x80040118);
inline constexpr HRESULT MAPI_E_COMPUTED = static_cast<HRESULT>(0x8004011A);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = static_cast<HRESULT>(0x8004011B);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605);
// GetProps and SetProps: some values could not be given; each such value carries
// PT_ERROR and its error code.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = static_cast<HRESULT>(0x00040380);
// A call on several objects did its work on some of them only.
inline constexpr HRESULT MAPI_W_PARTIAL_COMPLETION = static_cast<HRESULT>(0x00040680);

// An entry identifier: four flag bytes, then the provider's bytes. Its length always
// travels beside it; only IMAPISession::CompareEntryIDs compares two of them.
struct ENTRYID {
  BYTE abFlags[4];
  BYTE ab[1];
};
using LPENTRYID = ENTRYID*;

struct SBinary {
  ULONG cb = 0;
  LPBYTE lpb = nullptr;
};

struct SBinaryArray {
  ULONG cValues = 0;
  SBinary* lpbin = nullptr;
};
using ENTRYLIST = SBinaryArray;
using LPENTRYLIST = ENTRYLIST*;

// A list of property tags; a caller declares one of the size it needs with
// SizedSPropTagArray.
struct SPropTagArray {
  ULONG cValues;
  ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;

template <ULONG Count>
struct SizedSPropTagArray {
  ULONG cValues = Count;
  ULONG aulPropTag[Count];
  LPSPropTagArray Get() { return reinterpret_cast<LPSPropTagArray>(this); }
};

union PropValueUnion {
  short i;
  LONG l;
  ULONG ul;
  unsigned short b;
  LONGLONG li;
  FILETIME ft;
  char* lpszA;
  LPWSTR lpszW;
  SBinary bin;
  GUID* lpguid;
  SCODE err;
  LONG x;
};

// One property: its tag and its value, read by the type half of the tag.
struct SPropValue {
  ULONG ulPropTag = 0;
  ULONG dwAlignPad = 0;
  PropValueUnion Value{};
};
using LPSPropValue = SPropValue*;

// What SetProps could not set: the index of the value, its tag and why.
struct SPropProblem {
  ULONG ulIndex;
  ULONG ulPropTag;
  SCODE scode;
};
struct SPropProblemArray {
  ULONG cProblem;
  SPropProblem aProblem[1];
};
using LPSPropProblemArray = SPropProblemArray*;

// One row of a table: its values, freed with MAPIFreeBuffer.
struct SRow {
  ULONG ulAdrEntryPad = 0;
  ULONG cValues = 0;
  LPSPropValue lpProps = nullptr;
};

// Rows of a table, freed with FreeProws.
struct SRowSet {
  ULONG cRows;
  SRow aRow[1];
};
using LPSRowSet = SRowSet*;

// A change of a message or folder: its identifier, type, parent and, for a move or a
// copy, where it was before.
struct OBJECT_NOTIFICATION {
  ULONG cbEntryID = 0;
  LPENTRYID lpEntryID = nullptr;
  ULONG ulObjType = 0;
  ULONG cbParentID = 0;
  LPENTRYID lpParentID = nullptr;
  ULONG cbOldID = 0;
  LPENTRYID lpOldID = nullptr;
  ULONG cbOldParentID = 0;
  LPENTRYID lpOldParentID = nullptr;
  LPSPropTagArray lpPropTagArray = nullptr;
};

struct NOTIFICATION {
  ULONG ulEventType = 0;
  ULONG ulAlignPad = 0;
  union {
    OBJECT_NOTIFICATION obj;
  } info{};
};
using LPNOTIFICATION = NOTIFICATION*;
