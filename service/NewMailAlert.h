// RaiseNewMailAlert: tells the user that one new message arrived in a watched store,
// as ShowNotification asks: a record in the notification store and the viewer
// started, then the sound, then the vibration. A message that already has a record
// is not announced again. Runs on the service worker and may block it: on the
// notification store's lock, and for the 500 ms of vibration.
#pragma once

#include "platform/Mapi.h"

namespace corv {

class StoreWatcher;

// entryId names the message in the watcher's store; the record carries the
// watcher's account name, and duplicates are found through its session.
void RaiseNewMailAlert(const StoreWatcher& watcher, ULONG cbEntryId, LPENTRYID entryId);

}  // namespace corv
