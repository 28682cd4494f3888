// What the table view's own files share of its selection: the set of
// selected rows behind KSTableView's _selection, made on first use and
// freed by the table's dealloc. Private to the kit.
#pragma once

#include <set>

#include "platform/glasswork/KSTableView.h"

namespace gw {
std::set<int>& selectedRows(KSTableView* table);
void freeSelectedRows(KSTableView* table);
// Drops selected rows at or past count (the data shrank), without a notice.
void trimSelectedRows(KSTableView* table, int count);
}  // namespace gw
