// MapiTable: the rows of a store table or a folder's contents table, one per object
// as the table was made; each row's values are read when QueryRows reaches it, and
// an object gone since is passed over.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "device/system/messaging/MapiObject.h"

namespace corv::device {

class MapiTable final : public MapiObject<IMAPITable> {
 public:
  MapiTable(std::shared_ptr<MessagingCore> core, std::vector<std::int64_t> objectIds,
            std::vector<ULONG> columns);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) override;
  HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) override;
  HRESULT GetRowCount(ULONG flags, ULONG* count) override;

 private:
  std::shared_ptr<MessagingCore> core;
  std::mutex mutex;
  std::vector<std::int64_t> objectIds;
  std::vector<ULONG> columns;
  std::size_t cursor = 0;
};

}  // namespace corv::device
