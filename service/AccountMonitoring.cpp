#include "service/AccountMonitoring.h"

#include <algorithm>
#include <new>

#include "messaging/MessageStores.h"
#include "text/WideText.h"

namespace corv {
namespace {

// Opens and subscribes the store of one row of the store table; none when the row
// names no store to watch or the store does not open.
std::unique_ptr<StoreWatcher> WatchStore(const ServiceContext& service, IMAPISession& session,
                                         const MessageStoreRow& row,
                                         const std::vector<std::u16string>& autoSendNames) {
  std::u16string_view displayName = row.displayName;
  // The phone's text-message stores hold no mail.
  if (IsTextMessageStore(displayName)) return nullptr;

  auto watcher = std::make_unique<StoreWatcher>(service);
  const SBinary* id = row.entryId;
  if (FAILED(session.OpenMsgStore(0, id != nullptr ? id->cb : 0,
                                  id != nullptr ? reinterpret_cast<LPENTRYID>(id->lpb) : nullptr,
                                  nullptr, 0, watcher->store.Receive())) ||
      !watcher->store) {
    return nullptr;
  }
  watcher->accountName = displayName;
  watcher->logon = &session;
  watcher->autoSend = std::any_of(
      autoSendNames.begin(), autoSendNames.end(),
      [&](const std::u16string& autoSend) { return EqualsIgnoreCase(autoSend, displayName); });
  // A failed subscription leaves the watcher in the list, receiving nothing.
  if (FAILED(watcher->store->Advise(0, nullptr, kHandledEvents, watcher.get(),
                                    &watcher->connection))) {
    watcher->connection = 0;
  }
  return watcher;
}

}  // namespace

bool ReadAutoSendNames(const ServiceContext& service, DWORD waitLimit,
                       std::vector<std::u16string>& names) {
  SettingsFile file(service.platform, service.libraryPath);
  ReadResult read =
      file.ReadAccounts(AccountSelection::AutoSend, waitLimit, [&](const AccountSettings& account) {
        if (account.name) names.push_back(*account.name);
      });
  return read != ReadResult::LockTimeout;
}

HRESULT SetUpAccountMonitoring(const ServiceContext& service, MessagingLogon& logon,
                               WatcherList& watchers, DWORD waitLimit) {
  std::vector<std::u16string> autoSendNames;
  if (!ReadAutoSendNames(service, waitLimit, autoSendNames)) return E_FAIL;

  if (FAILED(logon.Logon()) || logon.Session() == nullptr) return S_OK;
  IMAPISession& session = *logon.Session();
  // A store table that cannot be read leaves no store watched.
  ForEachMessageStore(*service.platform.messaging, session, [&](const MessageStoreRow& row) {
    try {
      if (auto watcher = WatchStore(service, session, row, autoSendNames)) {
        watchers.push_back(std::move(watcher));
      }
    } catch (const std::bad_alloc&) {
      // The store is left out, as one that does not open.
    }
  });
  return S_OK;
}

}  // namespace corv
