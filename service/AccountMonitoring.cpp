#include "service/AccountMonitoring.h"

#include <algorithm>
#include <new>

#include "messaging/MessagingBuffers.h"
#include "text/WideText.h"

namespace corv {
namespace {

// The phone's text-message stores hold no mail.
bool IsMessageStoreOfTexts(std::u16string_view name) {
  return EqualsIgnoreCase(name, u"SMS") || EqualsIgnoreCase(name, u"MMS");
}

// Opens and subscribes the store of one row of the store table; none when the row
// names no store to watch or the store does not open.
std::unique_ptr<StoreWatcher> WatchStore(const ServiceContext& service, IMAPISession& session,
                                         const SRow& row,
                                         const std::vector<std::u16string>& autoSendNames) {
  if (row.cValues < 2 || row.lpProps == nullptr) return nullptr;
  const SPropValue& id = row.lpProps[0];
  const SPropValue& name = row.lpProps[1];
  if (PROP_TYPE(name.ulPropTag) != PT_UNICODE || name.Value.lpszW == nullptr) return nullptr;
  std::u16string_view displayName = name.Value.lpszW;
  if (IsMessageStoreOfTexts(displayName)) return nullptr;

  auto watcher = std::make_unique<StoreWatcher>(service);
  bool isId = PROP_TYPE(id.ulPropTag) == PT_BINARY;
  if (FAILED(session.OpenMsgStore(0, isId ? id.Value.bin.cb : 0,
                                  isId ? reinterpret_cast<LPENTRYID>(id.Value.bin.lpb) : nullptr,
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
  ComPtr<IMAPITable> table;
  if (FAILED(session.GetMsgStoresTable(MAPI_UNICODE, table.Receive())) || !table) return S_OK;
  SizedSPropTagArray<2> columns;
  columns.aulPropTag[0] = PR_ENTRYID;
  columns.aulPropTag[1] = PR_DISPLAY_NAME_W;
  table->SetColumns(columns.Get(), 0);

  RowSet rows = OwnRowSet(*service.platform.messaging);
  while (SUCCEEDED(table->QueryRows(1, 0, rows.Receive())) && rows.Get() != nullptr &&
         rows.Get()->cRows > 0) {
    try {
      if (auto watcher = WatchStore(service, session, rows.Get()->aRow[0], autoSendNames)) {
        watchers.push_back(std::move(watcher));
      }
    } catch (const std::bad_alloc&) {
      // The store is left out, as one that does not open.
    }
  }
  return S_OK;
}

}  // namespace corv
