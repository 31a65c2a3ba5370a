/*
 * Pages through a fixed list of object ids, reading each object when its row is due. The cursor
 * only moves forward, so each QueryRows goes on where the last one stopped. The mutex keeps cursor
 * and columns steady while rows are built.
 */
#include "device/system/messaging/MapiTable.h"

#include "device/system/messaging/MessagingCore.h"

namespace corv::device {

MapiTable::MapiTable(std::shared_ptr<MessagingCore> core, std::vector<std::int64_t> objectIds,
                     std::vector<ULONG> columns)
    : core(std::move(core)), objectIds(std::move(objectIds)), columns(std::move(columns)) {}

HRESULT MapiTable::QueryInterface(REFIID iid, void** object) {
  return QueryAmong(iid, object, {IID_IUnknown, IID_IMAPITable});
}

HRESULT MapiTable::SetColumns(LPSPropTagArray chosen, ULONG) {
  if (chosen == nullptr || chosen->cValues == 0) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard lock(mutex);
  // The tags are copied, so the caller may free its array; rows already handed out keep their old
  // columns.
  columns.assign(chosen->aulPropTag, chosen->aulPropTag + chosen->cValues);
  return S_OK;
}

HRESULT MapiTable::QueryRows(LONG rowCount, ULONG, LPSRowSet* rows) {
  if (rows == nullptr || rowCount <= 0) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  std::lock_guard lock(mutex);
  std::vector<std::vector<Property>> answer;
  while (cursor < objectIds.size() && answer.size() < static_cast<std::size_t>(rowCount)) {
    auto object = core->Stores().FindObject(objectIds[cursor]);
    if (!object) return MAPI_E_CALL_FAILED;
    // A vanished object uses up its id but no row: for ids 5, 7 and 9 with 7 deleted, asking for
    // two rows gives 5 and 9.
    ++cursor;
    if (!*object) continue;
    auto properties = core->PropertiesOf(**object);
    if (!properties) return MAPI_E_CALL_FAILED;
    std::vector<Property>& row = answer.emplace_back();
    for (ULONG column : columns) {
      auto found = properties->find(PROP_ID(column));
      row.push_back(AnswerFor(column, found == properties->end() ? nullptr : &found->second));
    }
  }
  *rows = PackRows(answer);
  return *rows == nullptr ? MAPI_E_NOT_ENOUGH_MEMORY : S_OK;
}

HRESULT MapiTable::GetRowCount(ULONG, ULONG* count) {
  if (count == nullptr) return MAPI_E_INVALID_PARAMETER;
  // Counts the ids listed at creation, including objects deleted since, so QueryRows may give
  // fewer rows.
  std::lock_guard lock(mutex);
  *count = static_cast<ULONG>(objectIds.size());
  return S_OK;
}

}  // namespace corv::device
