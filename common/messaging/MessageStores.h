// The device's message stores as the deliverables meet them: the names of the stores
// that hold no mail account of their own kind, and the walk of the session's store
// table.
#pragma once

#include <functional>
#include <string_view>

#include "platform/Locale.h"
#include "platform/Mapi.h"
#include "platform/Messaging.h"

namespace corv {

// The store of the desktop synchronisation's mail, named so by the system.
inline constexpr const char16_t* kActiveSyncStoreName = u"ActiveSync";

// An account of that store: by the user's locale, with letter case ("activesync" is an
// e-mail account). False without a locale or a name.
bool IsActiveSyncAccount(Locale* locale, const char16_t* accountName);

// The phone's stores of text messages ("SMS", "MMS", in any case), which hold no mail.
bool IsTextMessageStore(std::u16string_view name);

// One row of the store table: the store's display name (a view of the row's
// NUL-terminated text) and its entry identifier, null when the row names none as a
// binary.
struct MessageStoreRow {
  std::u16string_view displayName;
  const SBinary* entryId = nullptr;
};

// Visits the rows of the session's store table in order, each that names its store
// by a text; the row's memory lasts for the visit only. Fails, visiting none, when the
// table cannot be had or its columns cannot be set.
HRESULT ForEachMessageStore(Messaging& messaging, IMAPISession& session,
                            const std::function<void(const MessageStoreRow&)>& visit);

}  // namespace corv
