/*
 * Brings the library up, opens one session on it, and takes down whatever was reached in reverse
 * order.
 */
#include "messaging/MessagingLogon.h"

namespace corv {

HRESULT MessagingLogon::Logon() {
  HRESULT result = messaging.MAPIInitialize(nullptr);
  if (FAILED(result)) return result;
  // Set before the logon, so Logoff still uninitialises when MAPILogonEx fails.
  initialized = true;
  IMAPISession* opened = nullptr;
  result = messaging.MAPILogonEx(0, nullptr, nullptr, 0, &opened);
  if (SUCCEEDED(result)) session = ComPtr<IMAPISession>::Adopt(opened);
  return result;
}

void MessagingLogon::Logoff() {
  if (session) {
    session->Logoff(0, 0, 0);
    session.Reset();
  }
  if (initialized) {
    messaging.MAPIUninitialize();
    initialized = false;
  }
}

}  // namespace corv
