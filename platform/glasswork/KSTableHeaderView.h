// KSTableHeaderView, the band of column titles above a table view, as wide
// as the table and 20 points high (flipped, as the table). Each column's
// header cell draws its title over the column. A press near a column's
// right edge (within 3 points) drags its width, when the table and the
// column allow resizing; a press elsewhere on a column drags the column
// and, released over another column, moves it there (moveColumn:toColumn:)
// when the table allows reordering.
#pragma once

#include "platform/glasswork/KSView.h"

struct KSTableView;

struct KSTableHeaderView : KSView {
  KS_CLASS_FACE(KSTableHeaderView)

  KSTableView* _tableView;  // not retained: the table owns its header view

  KSTableView* tableView() { return ks::send<KSTableView*>(this, ks::sel<"tableView">()); }
  void setTableView(KSTableView* t) { ks::send<void>(this, ks::sel<"setTableView:">(), t); }
  // The column's title rectangle, in the header's coordinates.
  KSRect headerRectOfColumn(int column) { return ks::send<KSRect>(this, ks::sel<"headerRectOfColumn:">(), column); }
  int columnAtPoint(KSPoint p) { return ks::send<int>(this, ks::sel<"columnAtPoint:">(), p); }
};
