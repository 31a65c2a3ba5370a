// The buffers the device's messaging library hands out. Each begins with a hidden
// header that marks it as the library's, so that MAPIFreeBuffer frees only what the
// library gave and a second free of the same buffer is refused. A value array is one
// buffer with all its texts and bytes; a row set is one buffer and each row's values
// another, as FreeProws expects.
#pragma once

#include <cstddef>
#include <vector>

#include "device/system/messaging/Property.h"
#include "platform/MapiTypes.h"

namespace corv::device {

// A zeroed buffer of size bytes; null when memory cannot be had.
void* AllocateMapiBuffer(std::size_t size);
// Frees a buffer of AllocateMapiBuffer; false (and nothing freed) for anything else.
bool FreeMapiBuffer(void* buffer);

// The values as one SPropValue array in one buffer; null when memory cannot be had.
LPSPropValue PackValues(const std::vector<Property>& values);
// A row set of the rows' values; null when memory cannot be had (nothing is left).
LPSRowSet PackRows(const std::vector<std::vector<Property>>& rows);
// A problem array of (index, tag, error) entries; null for none.
LPSPropProblemArray PackProblems(const std::vector<SPropProblem>& problems);
// Frees a row set of PackRows (or of the platform's layout) and all its rows.
void FreeRows(LPSRowSet rows);

}  // namespace corv::device
