// ProxyMessaging: a Messaging that forwards every call to an inner one. A test that fails one
// call derives from it and overrides that call alone.
#pragma once

#include "platform/Messaging.h"

namespace corv::test {

class ProxyMessaging : public Messaging {
 public:
  explicit ProxyMessaging(Messaging& inner) : inner(inner) {}

  HRESULT MAPIInitialize(LPVOID init) override { return inner.MAPIInitialize(init); }
  void MAPIUninitialize() override { inner.MAPIUninitialize(); }
  HRESULT MAPILogonEx(ULONG_PTR uiParam, LPWSTR profileName, LPWSTR password, FLAGS flags,
                      IMAPISession** session) override {
    return inner.MAPILogonEx(uiParam, profileName, password, flags, session);
  }
  ULONG MAPIFreeBuffer(LPVOID buffer) override { return inner.MAPIFreeBuffer(buffer); }
  void FreeProws(LPSRowSet rows) override { inner.FreeProws(rows); }
  HRESULT MailSyncMessages(LPCWSTR account, DWORD flags) override {
    return inner.MailSyncMessages(account, flags);
  }
  HRESULT MailSwitchToFolder(LPENTRYID folder, ULONG cbFolder) override {
    return inner.MailSwitchToFolder(folder, cbFolder);
  }

 protected:
  Messaging& inner;
};

}  // namespace corv::test
