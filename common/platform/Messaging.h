// The messaging contract: the calls of the device's messaging library that are not
// methods of its objects (those are in platform/Mapi.h).
#pragma once

#include "platform/Mapi.h"
#include "platform/Types.h"

namespace corv {

class Messaging {
 public:
  virtual ~Messaging() = default;

  // Readies the library for the calling process; every success is paired with one
  // MAPIUninitialize. The argument is unused (null).
  virtual HRESULT MAPIInitialize(LPVOID init) = 0;
  virtual void MAPIUninitialize() = 0;
  // A session on the device's message stores. There is one profile and no password:
  // both are ignored. MAPI_E_NOT_INITIALIZED before MAPIInitialize.
  virtual HRESULT MAPILogonEx(ULONG_PTR uiParam, LPWSTR profileName, LPWSTR password, FLAGS flags,
                              IMAPISession** session) = 0;
  // Frees a buffer the library handed out, with everything it holds; null is allowed.
  virtual ULONG MAPIFreeBuffer(LPVOID buffer) = 0;
  // Frees a row set: every row's values, then the set; null is allowed.
  virtual void FreeProws(LPSRowSet rows) = 0;

  // Asks the device's mail transport for a send/receive of the account (its store's
  // display name) and returns at once. The request is kept by the device until its
  // mail transport runs it.
  virtual HRESULT MailSyncMessages(LPCWSTR account, DWORD flags) = 0;
  // Brings the device's Messaging application forward, showing the folder.
  virtual HRESULT MailSwitchToFolder(LPENTRYID folder, ULONG cbFolder) = 0;
};

}  // namespace corv
