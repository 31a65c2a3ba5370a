/*
 * Reads the session's table of message stores one row at a time and hands each row with a usable
 * name to the visitor. The two name tests beside it classify a store or account by its name.
 */
#include "messaging/MessageStores.h"

#include "base/ComPtr.h"
#include "messaging/MessagingBuffers.h"
#include "text/WideText.h"

namespace corv {

bool IsActiveSyncAccount(Locale* locale, const char16_t* accountName) {
  // The lengths of -1 mark both texts as NUL-terminated. A failed comparison gives 0, not
  // CSTR_EQUAL, and so counts as no match.
  return locale != nullptr && accountName != nullptr &&
         locale->CompareStringW(LOCALE_USER_DEFAULT, 0, accountName, -1, kActiveSyncStoreName,
                                -1) == CSTR_EQUAL;
}

bool IsTextMessageStore(std::u16string_view name) {
  return EqualsIgnoreCase(name, u"SMS") || EqualsIgnoreCase(name, u"MMS");
}

HRESULT ForEachMessageStore(Messaging& messaging, IMAPISession& session,
                            const std::function<void(const MessageStoreRow&)>& visit) {
  ComPtr<IMAPITable> table;
  if (HRESULT got = session.GetMsgStoresTable(MAPI_UNICODE, table.Receive()); FAILED(got)) {
    return got;
  }
  if (!table) return E_FAIL;
  // This order fixes the row's layout: lpProps[0] is the entry identifier, lpProps[1] the name.
  SizedSPropTagArray<2> columns{2, {PR_ENTRYID, PR_DISPLAY_NAME_W}};
  if (HRESULT set = table->SetColumns(columns.Get(), 0); FAILED(set)) return set;
  while (true) {
    RowSet rows = OwnRowSet(messaging);
    if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows || rows.Get()->cRows == 0) break;
    const SRow& row = rows.Get()->aRow[0];
    if (row.cValues < 2 || row.lpProps == nullptr) continue;
    const SPropValue& id = row.lpProps[0];
    const SPropValue& name = row.lpProps[1];
    if (PROP_TYPE(name.ulPropTag) != PT_UNICODE || name.Value.lpszW == nullptr) continue;
    // The identifier points into the current row, so a visitor must copy it to keep it; it is null
    // when the row has none.
    visit(MessageStoreRow{name.Value.lpszW,
                          PROP_TYPE(id.ulPropTag) == PT_BINARY ? &id.Value.bin : nullptr});
  }
  return S_OK;
}

}  // namespace corv
