// KSTableView, a control that shows rows of a data source in columns
// (KSTableColumn), with a header view above them (in a scroll view, the
// scroll view's header). The data source is asked numberOfRowsInTableView:
// and, only for the cells a drawing reaches, tableView:objectValueForTableColumn:row:;
// an edited cell's value goes back by tableView:setObjectValue:forTableColumn:row:.
// Rows are rowHeight plus the vertical spacing high, row 0 at the top (a
// table is flipped); columns are their width plus the horizontal spacing
// wide. The selection is a set of rows; each change, by the user or by
// selectRow:byExtendingSelection:, deselectAll: and their kin, posts
// KSTableViewSelectionDidChangeNotification once, which the delegate hears
// as tableViewSelectionDidChange:. The delegate (not retained, nor is the
// data source) may also answer tableView:shouldSelectRow:,
// tableView:willDisplayCell:forTableColumn:row:, tableView:shouldEditTableColumn:row:,
// tableViewColumnDidMove: and tableViewColumnDidResize:, and the editing
// questions of a control (KSControl.h), which it is asked for the edited
// cell (KSTableView+Editing.cpp).
#pragma once

#include "keelson/objects/KSRange.h"
#include "platform/glasswork/KSControl.h"

struct KSArray;
struct KSColor;
struct KSEnumerator;
struct KSMutableArray;
struct KSTableColumn;
struct KSTableHeaderView;

extern "C" {
extern KSString* const KSTableViewSelectionDidChangeNotification;
// User info: "KSOldColumn" and "KSNewColumn", numbers.
extern KSString* const KSTableViewColumnDidMoveNotification;
// User info: "KSTableColumn" and "KSOldWidth".
extern KSString* const KSTableViewColumnDidResizeNotification;
}

struct KSTableView : KSControl {
  KS_CLASS_FACE(KSTableView)

  KSMutableArray* _tableColumns;
  id _dataSource;  // not retained
  KSTableHeaderView* _headerView;
  float _rowHeight;
  KSSize _intercellSpacing;
  KSColor* _gridColor;
  KSColor* _backgroundColor;
  BOOL _drawsGrid;
  BOOL _allowsMultipleSelection;
  BOOL _allowsEmptySelection;
  BOOL _allowsColumnReordering;
  BOOL _allowsColumnResizing;
  void* _selection;  // the selected rows, a std::set<int> of the source file
  int _anchorRow;    // where a Shift-extended selection starts, -1 when none
  int _lastRow;      // the row selected last (selectedRow), -1 when none
  int _numberOfRows;  // -1 until asked again
  int _clickedRow;
  int _clickedColumn;
  int _editedRow;
  int _editedColumn;
  KSCell* _editingCell;  // a copy of the edited column's data cell
  SEL _doubleAction;

  // Columns.
  KSArray* tableColumns() { return ks::send<KSArray*>(this, ks::sel<"tableColumns">()); }
  int numberOfColumns() { return ks::send<int>(this, ks::sel<"numberOfColumns">()); }
  // A nil column, or one of a table already, raises KSInvalidArgumentException.
  void addTableColumn(KSTableColumn* c) { ks::send<void>(this, ks::sel<"addTableColumn:">(), c); }
  void removeTableColumn(KSTableColumn* c) { ks::send<void>(this, ks::sel<"removeTableColumn:">(), c); }
  // Indices outside the columns raise KSRangeException; posts the move.
  void moveColumn_toColumn(int from, int to) { ks::send<void>(this, ks::sel<"moveColumn:toColumn:">(), from, to); }
  // -1, or nil, when no column has an equal identifier.
  int columnWithIdentifier(id identifier) { return ks::send<int>(this, ks::sel<"columnWithIdentifier:">(), identifier); }
  KSTableColumn* tableColumnWithIdentifier(id identifier) {
    return ks::send<KSTableColumn*>(this, ks::sel<"tableColumnWithIdentifier:">(), identifier);
  }
  KSTableHeaderView* headerView() { return ks::send<KSTableHeaderView*>(this, ks::sel<"headerView">()); }

  // Data.
  id dataSource() { return ks::send<id>(this, ks::sel<"dataSource">()); }
  void setDataSource(id source) { ks::send<void>(this, ks::sel<"setDataSource:">(), source); }
  // Asks the number of rows again and redraws; a negative count raises
  // KSInternalInconsistencyException.
  void reloadData() { ks::send<void>(this, ks::sel<"reloadData">()); }
  void noteNumberOfRowsChanged() { ks::send<void>(this, ks::sel<"noteNumberOfRowsChanged">()); }
  int numberOfRows() { return ks::send<int>(this, ks::sel<"numberOfRows">()); }

  // Geometry, in the table's coordinates.
  float rowHeight() { return ks::send<float>(this, ks::sel<"rowHeight">()); }
  // Not positive raises KSInvalidArgumentException, as a negative spacing.
  void setRowHeight(float h) { ks::send<void>(this, ks::sel<"setRowHeight:">(), h); }
  KSSize intercellSpacing() { return ks::send<KSSize>(this, ks::sel<"intercellSpacing">()); }
  void setIntercellSpacing(KSSize s) { ks::send<void>(this, ks::sel<"setIntercellSpacing:">(), s); }
  BOOL drawsGrid() { return ks::send<BOOL>(this, ks::sel<"drawsGrid">()); }
  void setDrawsGrid(BOOL flag) { ks::send<void>(this, ks::sel<"setDrawsGrid:">(), flag); }
  KSColor* gridColor() { return ks::send<KSColor*>(this, ks::sel<"gridColor">()); }
  void setGridColor(KSColor* c) { ks::send<void>(this, ks::sel<"setGridColor:">(), c); }
  KSColor* backgroundColor() { return ks::send<KSColor*>(this, ks::sel<"backgroundColor">()); }
  void setBackgroundColor(KSColor* c) { ks::send<void>(this, ks::sel<"setBackgroundColor:">(), c); }
  // A row's band across all columns (spacing included); empty outside.
  KSRect rectOfRow(int row) { return ks::send<KSRect>(this, ks::sel<"rectOfRow:">(), row); }
  KSRect rectOfColumn(int column) { return ks::send<KSRect>(this, ks::sel<"rectOfColumn:">(), column); }
  // The rows (columns) rect meets, as a range.
  KSRange rowsInRect(KSRect rect) { return ks::send<KSRange>(this, ks::sel<"rowsInRect:">(), rect); }
  KSRange columnsInRect(KSRect rect) { return ks::send<KSRange>(this, ks::sel<"columnsInRect:">(), rect); }
  // -1 outside the rows (columns).
  int rowAtPoint(KSPoint p) { return ks::send<int>(this, ks::sel<"rowAtPoint:">(), p); }
  int columnAtPoint(KSPoint p) { return ks::send<int>(this, ks::sel<"columnAtPoint:">(), p); }
  // The cell's frame: the row and column's rectangles less half the spacing each side.
  KSRect frameOfCellAtColumn_row(int column, int row) {
    return ks::send<KSRect>(this, ks::sel<"frameOfCellAtColumn:row:">(), column, row);
  }
  // The frame's size becomes the columns' and rows' total; the header follows.
  void tile() { ks::send<void>(this, ks::sel<"tile">()); }
  // Shares the difference between the enclosing clip view's width (else the
  // frame's) and the columns' total among the resizable columns.
  void sizeToFit() { ks::send<void>(this, ks::sel<"sizeToFit">()); }
  void scrollRowToVisible(int row) { ks::send<void>(this, ks::sel<"scrollRowToVisible:">(), row); }
  void scrollColumnToVisible(int column) { ks::send<void>(this, ks::sel<"scrollColumnToVisible:">(), column); }

  // Drawing: drawRect: fills the background, sends drawRow:clipRect: for
  // each row the rectangle meets, then the grid.
  void drawRow_clipRect(int row, KSRect clip) { ks::send<void>(this, ks::sel<"drawRow:clipRect:">(), row, clip); }
  void drawGridInClipRect(KSRect clip) { ks::send<void>(this, ks::sel<"drawGridInClipRect:">(), clip); }

  // Selection.
  BOOL allowsMultipleSelection() { return ks::send<BOOL>(this, ks::sel<"allowsMultipleSelection">()); }
  void setAllowsMultipleSelection(BOOL f) { ks::send<void>(this, ks::sel<"setAllowsMultipleSelection:">(), f); }
  BOOL allowsEmptySelection() { return ks::send<BOOL>(this, ks::sel<"allowsEmptySelection">()); }
  void setAllowsEmptySelection(BOOL f) { ks::send<void>(this, ks::sel<"setAllowsEmptySelection:">(), f); }
  BOOL allowsColumnReordering() { return ks::send<BOOL>(this, ks::sel<"allowsColumnReordering">()); }
  void setAllowsColumnReordering(BOOL f) { ks::send<void>(this, ks::sel<"setAllowsColumnReordering:">(), f); }
  BOOL allowsColumnResizing() { return ks::send<BOOL>(this, ks::sel<"allowsColumnResizing">()); }
  void setAllowsColumnResizing(BOOL f) { ks::send<void>(this, ks::sel<"setAllowsColumnResizing:">(), f); }
  // A row outside raises KSRangeException; extending keeps the others
  // (without multiple selection, it replaces them).
  void selectRow_byExtendingSelection(int row, BOOL extend) {
    ks::send<void>(this, ks::sel<"selectRow:byExtendingSelection:">(), row, extend);
  }
  void deselectRow(int row) { ks::send<void>(this, ks::sel<"deselectRow:">(), row); }
  // Without empty selection, the last selected row stays.
  void deselectAll(id sender) { ks::send<void>(this, ks::sel<"deselectAll:">(), sender); }
  void selectAll(id sender) { ks::send<void>(this, ks::sel<"selectAll:">(), sender); }
  BOOL isRowSelected(int row) { return ks::send<BOOL>(this, ks::sel<"isRowSelected:">(), row); }
  int selectedRow() { return ks::send<int>(this, ks::sel<"selectedRow">()); }
  int numberOfSelectedRows() { return ks::send<int>(this, ks::sel<"numberOfSelectedRows">()); }
  // The selected rows as numbers, ascending.
  KSEnumerator* selectedRowEnumerator() { return ks::send<KSEnumerator*>(this, ks::sel<"selectedRowEnumerator">()); }

  // Clicks.
  int clickedRow() { return ks::send<int>(this, ks::sel<"clickedRow">()); }
  int clickedColumn() { return ks::send<int>(this, ks::sel<"clickedColumn">()); }
  SEL doubleAction() { return ks::send<SEL>(this, ks::sel<"doubleAction">()); }
  void setDoubleAction(SEL a) { ks::send<void>(this, ks::sel<"setDoubleAction:">(), a); }

  // Editing: the edited cell's position (-1 when none). editColumn:... ends
  // any other edit, scrolls the cell into view and edits a copy of the
  // column's data cell with the field editor.
  int editedRow() { return ks::send<int>(this, ks::sel<"editedRow">()); }
  int editedColumn() { return ks::send<int>(this, ks::sel<"editedColumn">()); }
  void editColumn_row_withEvent_select(int column, int row, KSEvent* e, BOOL select) {
    ks::send<void>(this, ks::sel<"editColumn:row:withEvent:select:">(), column, row, e, select);
  }
};
