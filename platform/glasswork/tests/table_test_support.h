// What the table tests share: a data source that counts what it is asked
// and a delegate that notes what it hears (gwtest::heard()) and answers
// as its fields say, and a fixture with a table of four columns in a
// scroll view.
#pragma once

#include <string>

#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Rows of "<column identifier><row>" unless set; answers nil for every
// value when answersNil, and rows as its count (negative too).
struct GWTableSource : KSObject {
  KS_CLASS_FACE(GWTableSource)
  int rows;
  int asks;  // tableView:objectValueForTableColumn:row: calls
  BOOL answersNil;
  BOOL takesValues;  // answers tableView:setObjectValue:forTableColumn:row: (a subclass does)
};
struct GWEditableTableSource : GWTableSource {
  KS_CLASS_FACE(GWEditableTableSource)
};

struct GWTableWatcher : KSObject {
  KS_CLASS_FACE(GWTableWatcher)
  int refusedRow;          // tableView:shouldSelectRow: answers NO for it (-1: none)
  BOOL refusesEdit;        // tableView:shouldEditTableColumn:row:
  BOOL acceptsUnformatted;  // control:didFailToFormatString:errorDescription:
  BOOL refusesValue;       // control:isValidObject:
  int displayed;           // tableView:willDisplayCell:forTableColumn:row: calls
};

namespace gwtest {

class TableTest : public KitTest {
 protected:
  KSWindow* w = window("Table", 420, 260);
  KSScrollView* scroll = nullptr;
  KSTableView* table = nullptr;
  GWTableSource* source = nullptr;
  GWTableWatcher* watcher = nullptr;
  // A table of columns "a" to "d", 90 wide, row height 17 and spacing
  // 3 × 2 (rows 19 apart), in a bezeled scroll view 216 × 224 at 10, 10
  // (a clip 196 × 200 under a header 20 high), tag 7.
  void make(int rows, bool editable = false);
  // The point of the middle of the cell, in the table's coordinates.
  KSPoint cellPoint(int column, int row);
  std::string selection();  // "1 2 5"
};

}  // namespace gwtest
