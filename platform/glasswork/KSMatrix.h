// KSMatrix, a control of cells in rows and columns, all of one size with
// spacing between them, row 0 at the top. New cells are copies of the
// prototype, else made of the cell class. The selected cell is the one the
// last click, selection or edit reached (-1, -1 when none); the mode says
// what a press does: radio keeps exactly one cell on (its state), the
// selected one; highlight and track let the pressed cell track the mouse
// (a button cell changes its own state); list selects cells (highlighted),
// a range from the anchor with Shift, one more or less with Command. The
// action is the pressed cell's when it has one, else the matrix's; a
// double click then sends the double action. Positions outside the matrix
// answer nil from cellAtRow:column: and raise KSRangeException elsewhere.
#pragma once

#include "platform/glasswork/KSControl.h"

struct KSArray;
struct KSMutableArray;

enum : int {
  KSRadioModeMatrix = 0,
  KSHighlightModeMatrix = 1,
  KSListModeMatrix = 2,
  KSTrackModeMatrix = 3,
};

struct KSMatrix : KSControl {
  KS_CLASS_FACE(KSMatrix)

  KSMutableArray* _cells;  // row by row
  int _rows;
  int _columns;
  KSSize _cellSize;
  KSSize _intercell;
  int _mode;
  Class _cellClass;
  KSCell* _prototype;
  int _selectedRow;
  int _selectedColumn;
  int _anchor;  // index of the list mode's anchor, -1 when none
  id _matrixTarget;  // not retained
  SEL _matrixAction;
  SEL _doubleAction;
  BOOL _allowsEmptySelection;

  KSMatrix* initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(KSRect f, int mode, Class cls, int rows,
                                                                      int cols) {
    return ks::send<KSMatrix*>(this, ks::sel<"initWithFrame:mode:cellClass:numberOfRows:numberOfColumns:">(), f,
                               mode, cls, rows, cols);
  }
  KSMatrix* initWithFrame_mode_prototype_numberOfRows_numberOfColumns(KSRect f, int mode, KSCell* prototype,
                                                                      int rows, int cols) {
    return ks::send<KSMatrix*>(this, ks::sel<"initWithFrame:mode:prototype:numberOfRows:numberOfColumns:">(), f,
                               mode, prototype, rows, cols);
  }

  int mode() { return ks::send<int>(this, ks::sel<"mode">()); }
  // A mode outside 0...3 raises KSInvalidArgumentException.
  void setMode(int mode) { ks::send<void>(this, ks::sel<"setMode:">(), mode); }
  Class cellClass() { return ks::send<Class>(this, ks::sel<"cellClass">()); }
  void setCellClass(Class cls) { ks::send<void>(this, ks::sel<"setCellClass:">(), cls); }
  KSCell* prototype() { return ks::send<KSCell*>(this, ks::sel<"prototype">()); }
  void setPrototype(KSCell* cell) { ks::send<void>(this, ks::sel<"setPrototype:">(), cell); }
  // A new cell for the position (a copy of the prototype, or of the class).
  KSCell* makeCellAtRow_column(int row, int column) {
    return ks::send<KSCell*>(this, ks::sel<"makeCellAtRow:column:">(), row, column);
  }

  int numberOfRows() { return ks::send<int>(this, ks::sel<"numberOfRows">()); }
  int numberOfColumns() { return ks::send<int>(this, ks::sel<"numberOfColumns">()); }
  void getNumberOfRows_columns(int* rows, int* cols) {
    ks::send<void>(this, ks::sel<"getNumberOfRows:columns:">(), rows, cols);
  }
  // Keeps the cells at the positions both sizes have, makes the others; a
  // negative count raises KSInvalidArgumentException.
  void renewRows_columns(int rows, int cols) { ks::send<void>(this, ks::sel<"renewRows:columns:">(), rows, cols); }
  void addRow() { ks::send<void>(this, ks::sel<"addRow">()); }
  void addColumn() { ks::send<void>(this, ks::sel<"addColumn">()); }
  void insertRow(int row) { ks::send<void>(this, ks::sel<"insertRow:">(), row); }
  void insertColumn(int column) { ks::send<void>(this, ks::sel<"insertColumn:">(), column); }
  void removeRow(int row) { ks::send<void>(this, ks::sel<"removeRow:">(), row); }
  void removeColumn(int column) { ks::send<void>(this, ks::sel<"removeColumn:">(), column); }
  void putCell_atRow_column(KSCell* cell, int row, int column) {
    ks::send<void>(this, ks::sel<"putCell:atRow:column:">(), cell, row, column);
  }

  KSArray* cells() { return ks::send<KSArray*>(this, ks::sel<"cells">()); }
  KSCell* cellAtRow_column(int row, int column) {
    return ks::send<KSCell*>(this, ks::sel<"cellAtRow:column:">(), row, column);
  }
  KSCell* cellWithTag(int tag) { return ks::send<KSCell*>(this, ks::sel<"cellWithTag:">(), tag); }
  BOOL getRow_column_ofCell(int* row, int* column, KSCell* cell) {
    return ks::send<BOOL>(this, ks::sel<"getRow:column:ofCell:">(), row, column, cell);
  }
  // point in the matrix's coordinates; NO outside every cell.
  BOOL getRow_column_forPoint(int* row, int* column, KSPoint point) {
    return ks::send<BOOL>(this, ks::sel<"getRow:column:forPoint:">(), row, column, point);
  }
  KSRect cellFrameAtRow_column(int row, int column) {
    return ks::send<KSRect>(this, ks::sel<"cellFrameAtRow:column:">(), row, column);
  }

  // -1, -1 deselects all.
  void selectCellAtRow_column(int row, int column) {
    ks::send<void>(this, ks::sel<"selectCellAtRow:column:">(), row, column);
  }
  // NO, and nothing changes, when no cell has the tag.
  BOOL selectCellWithTag(int tag) { return ks::send<BOOL>(this, ks::sel<"selectCellWithTag:">(), tag); }
  void selectAll(id sender) { ks::send<void>(this, ks::sel<"selectAll:">(), sender); }
  void deselectAllCells() { ks::send<void>(this, ks::sel<"deselectAllCells">()); }
  // Selects the cells from start to end (indices row by row) and makes
  // anchor the anchor; end's cell is the selected cell.
  void setSelectionFrom_to_anchor_highlight(int start, int end, int anchor, BOOL highlight) {
    ks::send<void>(this, ks::sel<"setSelectionFrom:to:anchor:highlight:">(), start, end, anchor, highlight);
  }
  KSArray* selectedCells() { return ks::send<KSArray*>(this, ks::sel<"selectedCells">()); }
  int selectedRow() { return ks::send<int>(this, ks::sel<"selectedRow">()); }
  int selectedColumn() { return ks::send<int>(this, ks::sel<"selectedColumn">()); }
  BOOL allowsEmptySelection() { return ks::send<BOOL>(this, ks::sel<"allowsEmptySelection">()); }
  void setAllowsEmptySelection(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsEmptySelection:">(), flag); }

  KSSize cellSize() { return ks::send<KSSize>(this, ks::sel<"cellSize">()); }
  void setCellSize(KSSize size) { ks::send<void>(this, ks::sel<"setCellSize:">(), size); }
  KSSize intercellSpacing() { return ks::send<KSSize>(this, ks::sel<"intercellSpacing">()); }
  void setIntercellSpacing(KSSize size) { ks::send<void>(this, ks::sel<"setIntercellSpacing:">(), size); }
  // The frame's size becomes what the cells and spacing cover.
  void sizeToCells() { ks::send<void>(this, ks::sel<"sizeToCells">()); }

  SEL doubleAction() { return ks::send<SEL>(this, ks::sel<"doubleAction">()); }
  void setDoubleAction(SEL action) { ks::send<void>(this, ks::sel<"setDoubleAction:">(), action); }
  // Selects the cell at the position and edits it with the field editor.
  void selectTextAtRow_column(int row, int column) {
    ks::send<void>(this, ks::sel<"selectTextAtRow:column:">(), row, column);
  }
};
