// The table view's operations that keep its selection in sight when the
// association changed it: a selected row among the visible rows (the range
// is half-open, so the row just below them is not one) leaves the table
// where it is; otherwise the selected row is scrolled into view.
#include "keelson/objects/KSRange.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "platform/glasswork/KSTableView.h"

namespace {

BOOL isSelectionVisible(KSTableView* self, SEL) {
  KSRange rows = self->rowsInRect(self->visibleRect());
  for (uint32_t r = rows.location; r < rows.location + rows.length; r++)
    if (self->isRowSelected(int(r))) return YES;
  return NO;
}

void scrollSelectionToVisible(KSTableView* self, SEL) {
  int row = self->selectedRow();
  if (row != -1 && !ov::table::isSelectionVisible(self)) self->scrollRowToVisible(row);
}

}  // namespace

namespace ov::table {

BOOL isSelectionVisible(KSTableView* table) { return ks::send<BOOL>(table, ks::sel<"_ovIsSelectionVisible">()); }
void scrollSelectionToVisible(KSTableView* table) { ks::send<void>(table, ks::sel<"_ovScrollSelectionToVisible">()); }

}  // namespace ov::table

KS_REGISTER_CATEGORY(KSTableView, OVScrollSelectionToVisible,
                     {
                         ks::method<isSelectionVisible>("_ovIsSelectionVisible"),
                         ks::method<scrollSelectionToVisible>("_ovScrollSelectionToVisible"),
                     });
