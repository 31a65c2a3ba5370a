// The messaging contract: the calls of the device's messaging library that are not
// methods of its objects.
#pragma once

#include "platform/Types.h"

namespace corv {

class Messaging {
 public:
  virtual ~Messaging() = default;

  // Asks the device's mail transport for a send/receive of the account (its store's
  // display name) and returns at once. The request is kept by the device until its
  // mail transport runs it.
  virtual HRESULT MailSyncMessages(LPCWSTR account, DWORD flags) = 0;
};

}  // namespace corv
