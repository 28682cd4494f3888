// What the files of the InformixColumn cluster share.
#pragma once

#include "adaptors/informix/InformixColumn.h"
#include "adaptors/informix/InformixLayer.h"

namespace informix::column {

// Allocates the buffers for capacity rows and points entry `position` of
// the statement's descriptor at them; NO (buffers freed) without the entry.
BOOL define(InformixColumn* self, informix_cursor* cursor, int32_t position, int32_t capacity);

// The row's bytes, or null when the row is NULL or there is no buffer.
const char* rowData(InformixColumn* self, int32_t index);

// Raises OVGeneralAdaptorException naming the column's attribute.
[[noreturn]] void unreadable(InformixColumn* self, const char* what);

}  // namespace informix::column
