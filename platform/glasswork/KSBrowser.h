// KSBrowser, a control that shows a hierarchy as columns side by side:
// each column is a matrix of browser cells (KSBrowserCell unless set) in
// a scroll view, filled by the delegate's browser:createRowsForColumn:inMatrix:
// and titled, above it, by browser:titleOfColumn: (else setTitle:ofColumn:).
// Selecting a branch cell loads the next column from it and drops every
// column further right; a leaf ends the path. The path is the titles of
// the selected cells from column 0, each after the separator ("/a/b").
// At most maxVisibleColumns show (3), the last loaded at the right; the
// delegate (not retained) may also answer browser:isColumnValid: for
// validateVisibleColumns. A click sends the action, a double click the
// double action, both with the browser as sender.
#pragma once

#include "platform/glasswork/KSControl.h"

struct KSMatrix;
struct KSMutableArray;

struct KSBrowser : KSControl {
  KS_CLASS_FACE(KSBrowser)

  KSMutableArray* _columns;  // a scroll view per loaded column, its document a matrix
  KSMutableArray* _titles;   // per column: a title set by setTitle:ofColumn:, or the empty string
  KSString* _pathSeparator;
  Class _cellClass;
  Class _matrixClass;
  int _maxVisibleColumns;
  float _minColumnWidth;
  int _firstVisibleColumn;
  BOOL _titled;
  BOOL _allowsMultipleSelection;
  SEL _doubleAction;
  id _browserTarget;  // not retained: the browser keeps its own, its cells have none
  SEL _browserAction;

  // Loading.
  void loadColumnZero() { ks::send<void>(this, ks::sel<"loadColumnZero">()); }
  BOOL isLoaded() { return ks::send<BOOL>(this, ks::sel<"isLoaded">()); }
  // Asks the delegate for the column's rows again and drops the columns
  // to its right; a column not loaded raises KSRangeException.
  void reloadColumn(int column) { ks::send<void>(this, ks::sel<"reloadColumn:">(), column); }
  // Reloads each visible column the delegate's browser:isColumnValid: refuses.
  void validateVisibleColumns() { ks::send<void>(this, ks::sel<"validateVisibleColumns">()); }
  // The index of the last loaded column (-1 when none).
  int lastColumn() { return ks::send<int>(this, ks::sel<"lastColumn">()); }
  // The last column with a selected cell (-1 when none).
  int selectedColumn() { return ks::send<int>(this, ks::sel<"selectedColumn">()); }
  KSMatrix* matrixInColumn(int column) { return ks::send<KSMatrix*>(this, ks::sel<"matrixInColumn:">(), column); }
  // The selected cell of the selected column (nil when none).
  KSCell* selectedCell() { return ks::send<KSCell*>(this, ks::sel<"selectedCell">()); }
  KSCell* selectedCellInColumn(int column) {
    return ks::send<KSCell*>(this, ks::sel<"selectedCellInColumn:">(), column);
  }
  // Selects the cell at row of column (-1 deselects it), dropping the
  // columns to the right and loading the next from a branch.
  void selectRow_inColumn(int row, int column) { ks::send<void>(this, ks::sel<"selectRow:inColumn:">(), row, column); }

  // Paths.
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  // The titles selected in the columns before column.
  KSString* pathToColumn(int column) { return ks::send<KSString*>(this, ks::sel<"pathToColumn:">(), column); }
  // Selects each title of path in turn, loading columns; NO, with the
  // titles found so far selected, when one is missing or follows a leaf.
  BOOL setPath(KSString* path) { return ks::send<BOOL>(this, ks::sel<"setPath:">(), path); }
  KSString* pathSeparator() { return ks::send<KSString*>(this, ks::sel<"pathSeparator">()); }
  // An empty or nil separator raises KSInvalidArgumentException.
  void setPathSeparator(KSString* s) { ks::send<void>(this, ks::sel<"setPathSeparator:">(), s); }

  // Classes of the columns' cells and matrices; a class not below
  // KSBrowserCell or KSMatrix raises KSInvalidArgumentException.
  Class cellClass() { return ks::send<Class>(this, ks::sel<"cellClass">()); }
  void setCellClass(Class cls) { ks::send<void>(this, ks::sel<"setCellClass:">(), cls); }
  Class matrixClass() { return ks::send<Class>(this, ks::sel<"matrixClass">()); }
  void setMatrixClass(Class cls) { ks::send<void>(this, ks::sel<"setMatrixClass:">(), cls); }

  // Columns on show.
  int maxVisibleColumns() { return ks::send<int>(this, ks::sel<"maxVisibleColumns">()); }
  // Less than 1 raises KSInvalidArgumentException.
  void setMaxVisibleColumns(int n) { ks::send<void>(this, ks::sel<"setMaxVisibleColumns:">(), n); }
  float minColumnWidth() { return ks::send<float>(this, ks::sel<"minColumnWidth">()); }
  void setMinColumnWidth(float w) { ks::send<void>(this, ks::sel<"setMinColumnWidth:">(), w); }
  // The browser's width shared by maxVisibleColumns (the spacing, 4,
  // between them), at least minColumnWidth.
  float columnWidth() { return ks::send<float>(this, ks::sel<"columnWidth">()); }
  int firstVisibleColumn() { return ks::send<int>(this, ks::sel<"firstVisibleColumn">()); }
  int lastVisibleColumn() { return ks::send<int>(this, ks::sel<"lastVisibleColumn">()); }
  int numberOfVisibleColumns() { return ks::send<int>(this, ks::sel<"numberOfVisibleColumns">()); }
  void scrollColumnToVisible(int column) { ks::send<void>(this, ks::sel<"scrollColumnToVisible:">(), column); }
  // The column's place (title included when titled), in the browser's coordinates.
  KSRect frameOfColumn(int column) { return ks::send<KSRect>(this, ks::sel<"frameOfColumn:">(), column); }
  KSRect titleFrameOfColumn(int column) { return ks::send<KSRect>(this, ks::sel<"titleFrameOfColumn:">(), column); }
  // Lays out the visible columns' scroll views below their titles.
  void tile() { ks::send<void>(this, ks::sel<"tile">()); }

  // Titles.
  BOOL isTitled() { return ks::send<BOOL>(this, ks::sel<"isTitled">()); }
  void setTitled(BOOL flag) { ks::send<void>(this, ks::sel<"setTitled:">(), flag); }
  KSString* titleOfColumn(int column) { return ks::send<KSString*>(this, ks::sel<"titleOfColumn:">(), column); }
  void setTitle_ofColumn(KSString* title, int column) {
    ks::send<void>(this, ks::sel<"setTitle:ofColumn:">(), title, column);
  }
  float titleHeight() { return ks::send<float>(this, ks::sel<"titleHeight">()); }

  BOOL allowsMultipleSelection() { return ks::send<BOOL>(this, ks::sel<"allowsMultipleSelection">()); }
  void setAllowsMultipleSelection(BOOL f) { ks::send<void>(this, ks::sel<"setAllowsMultipleSelection:">(), f); }
  SEL doubleAction() { return ks::send<SEL>(this, ks::sel<"doubleAction">()); }
  void setDoubleAction(SEL a) { ks::send<void>(this, ks::sel<"setDoubleAction:">(), a); }
};
