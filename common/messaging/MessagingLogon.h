// MessagingLogon: one logon to the device's messaging library, held by the
// component that uses it (the service's worker, the configuration program, the
// viewer). Logoff, also run by the destructor, is harmless twice or after a failed
// Logon. Used on one thread.
#pragma once

#include "base/ComPtr.h"
#include "platform/Messaging.h"

namespace corv {

class MessagingLogon {
 public:
  explicit MessagingLogon(Messaging& messaging) : messaging(messaging) {}
  ~MessagingLogon() { Logoff(); }
  MessagingLogon(const MessagingLogon&) = delete;
  MessagingLogon& operator=(const MessagingLogon&) = delete;

  // MAPIInitialize, then MAPILogonEx without profile or password; the result of the
  // first call that failed, else S_OK.
  HRESULT Logon();
  // Logs the session off and releases it, then undoes MAPIInitialize.
  void Logoff();

  // The session; null when not logged on.
  IMAPISession* Session() const { return session.Get(); }
  Messaging& Library() const { return messaging; }

 private:
  Messaging& messaging;
  ComPtr<IMAPISession> session;
  bool initialized = false;
};

}  // namespace corv
