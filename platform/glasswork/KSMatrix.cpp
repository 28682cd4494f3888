// The methods of KSMatrix. The cells are one array, row by row, always
// rows × columns long; every change of shape rebuilds the array from the
// old one by position, so a cell keeps its row and column while both
// exist. The selection is the selected cell's position plus what the mode
// marks: the state of the one on cell (radio) or the highlight of each
// selected cell (list).
#include "platform/glasswork/KSMatrix.h"

#include <cmath>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

namespace {

int countOf(KSMatrix* self) { return self->_rows * self->_columns; }
bool inside(KSMatrix* self, int row, int column) {
  return row >= 0 && column >= 0 && row < self->_rows && column < self->_columns;
}
KSCell* at(KSMatrix* self, int index) { return ks::as<KSCell>(self->_cells->objectAtIndex(static_cast<uint32_t>(index))); }

void checkPosition(KSMatrix* self, SEL cmd, int row, int column) {
  if (!inside(self, row, column))
    ks::raise(KSRangeException, "%s: row %d, column %d outside the matrix of %d × %d", sel_getName(cmd), row, column,
              self->_rows, self->_columns);
}

void checkCounts(SEL cmd, int rows, int columns) {
  if (rows < 0 || columns < 0)
    ks::raise(KSInvalidArgumentException, "%s: negative count %d × %d", sel_getName(cmd), rows, columns);
}

// ---- Life.

id initFull(KSMatrix* self, KSRect frame, int mode, Class cls, KSCell* prototype, int rows, int columns, SEL cmd) {
  if (rows < 0 || columns < 0 || mode < KSRadioModeMatrix || mode > KSTrackModeMatrix) {
    KSRelease(self);
    if (rows < 0 || columns < 0) checkCounts(cmd, rows, columns);
    ks::raise(KSInvalidArgumentException, "%s: no matrix mode %d", sel_getName(cmd), mode);
  }
  self = ks::sendSuper<KSMatrix*>(&KSMatrix::_obrt_class, self, ks::sel<"initWithFrame:">(), frame);
  if (!self) return nil;
  self->_cells = KSMutableArray::class_()->alloc()->init();
  self->_mode = mode;
  self->_cellClass = cls ? cls : ks::asClass<KSMatrix>(self->isa)->cellClass();
  self->_prototype = KSRetain(prototype);
  self->_cellSize = KSMakeSize(100, 20);
  self->_intercell = KSMakeSize(1, 1);
  self->_selectedRow = self->_selectedColumn = -1;
  self->_anchor = -1;
  self->_allowsEmptySelection = YES;
  self->renewRows_columns(rows, columns);
  return self;
}

id initWithFrame(KSMatrix* self, SEL _cmd, KSRect frame) {
  return initFull(self, frame, KSRadioModeMatrix, nil, nil, 0, 0, _cmd);
}
id initWithClass(KSMatrix* self, SEL _cmd, KSRect frame, int mode, Class cls, int rows, int columns) {
  return initFull(self, frame, mode, cls, nil, rows, columns, _cmd);
}
id initWithPrototype(KSMatrix* self, SEL _cmd, KSRect frame, int mode, KSCell* prototype, int rows, int columns) {
  return initFull(self, frame, mode, nil, prototype, rows, columns, _cmd);
}

void dealloc(KSMatrix* self, SEL _cmd) {
  for (int i = 0, n = self->_cells ? countOf(self) : 0; i < n; i++)
    if (at(self, i)->_controlView == self) at(self, i)->_controlView = nil;
  KSRelease(self->_cells);
  KSRelease(self->_prototype);
  ks::sendSuper<void>(&KSMatrix::_obrt_class, self, _cmd);
}

// A matrix has no cell of its own: it answers the selected cell's.
Class cellClassOfClass(Class, SEL) { return KSActionCell::class_(); }
id noCell(KSMatrix*, SEL) { return nil; }

int mode(KSMatrix* self, SEL) { return self->_mode; }
void setMode(KSMatrix* self, SEL _cmd, int mode) {
  if (mode < KSRadioModeMatrix || mode > KSTrackModeMatrix)
    ks::raise(KSInvalidArgumentException, "%s: no matrix mode %d", sel_getName(_cmd), mode);
  self->_mode = mode;
}
Class cellClass(KSMatrix* self, SEL) { return self->_cellClass; }
void setCellClass(KSMatrix* self, SEL _cmd, Class cls) {
  if (!cls) ks::raise(KSInvalidArgumentException, "%s: nil class", sel_getName(_cmd));
  self->_cellClass = cls;
}
id prototype(KSMatrix* self, SEL) { return self->_prototype; }
void setPrototype(KSMatrix* self, SEL, KSCell* cell) {
  KSRetain(cell);
  KSRelease(self->_prototype);
  self->_prototype = cell;
}

id makeCell(KSMatrix* self, SEL, int, int) {
  KSCell* cell = self->_prototype ? ks::as<KSCell>(self->_prototype->copy())
                                  : ks::asClass<KSCell>(self->_cellClass)->alloc()->init();
  return cell->autorelease();
}

// ---- Shape.

// Rebuilds the array as rows × columns, the old cell at (r, c) coming
// from oldRow(r), oldColumn(c) when those are inside the old shape.
template <class RowMap, class ColumnMap>
void reshape(KSMatrix* self, int rows, int columns, RowMap oldRow, ColumnMap oldColumn) {
  KSMutableArray* fresh = KSMutableArray::class_()->alloc()->init();
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) {
      int orow = oldRow(r), ocol = oldColumn(c);
      KSCell* cell = inside(self, orow, ocol) ? at(self, orow * self->_columns + ocol) : self->makeCellAtRow_column(r, c);
      cell->setControlView(self);
      fresh->addObject(cell);
    }
  // Cells that leave belong to no view any more.
  for (int i = 0, n = countOf(self); i < n; i++)
    if (fresh->indexOfObjectIdenticalTo(at(self, i)) == KSNotFound && at(self, i)->_controlView == self)
      at(self, i)->_controlView = nil;
  KSRelease(self->_cells);
  self->_cells = fresh;
  self->_rows = rows;
  self->_columns = columns;
  if (!inside(self, self->_selectedRow, self->_selectedColumn)) self->_selectedRow = self->_selectedColumn = -1;
  if (self->_anchor >= countOf(self)) self->_anchor = -1;
  self->setNeedsDisplay(YES);
}

void renew(KSMatrix* self, SEL _cmd, int rows, int columns) {
  checkCounts(_cmd, rows, columns);
  reshape(self, rows, columns, [](int r) { return r; }, [](int c) { return c; });
}

// The selection follows its cell: (row, column) as the cell will be after
// the change, or none when its row or column goes.
void select(KSMatrix* self, int row, int column) {
  bool keep = inside(self, row, column);
  self->_selectedRow = keep ? row : -1;
  self->_selectedColumn = keep ? column : -1;
}

void insertRow(KSMatrix* self, SEL _cmd, int row) {
  if (row < 0 || row > self->_rows) ks::raise(KSRangeException, "%s: no row %d of %d", sel_getName(_cmd), row, self->_rows);
  int columns = self->_columns ? self->_columns : 1;
  int r = self->_selectedRow, c = self->_selectedColumn;
  reshape(self, self->_rows + 1, columns, [row](int x) { return x < row ? x : x == row ? -1 : x - 1; },
          [](int x) { return x; });
  if (r >= 0) select(self, r >= row ? r + 1 : r, c);
}
void insertColumn(KSMatrix* self, SEL _cmd, int column) {
  if (column < 0 || column > self->_columns)
    ks::raise(KSRangeException, "%s: no column %d of %d", sel_getName(_cmd), column, self->_columns);
  int rows = self->_rows ? self->_rows : 1;
  int r = self->_selectedRow, c = self->_selectedColumn;
  reshape(self, rows, self->_columns + 1, [](int x) { return x; },
          [column](int x) { return x < column ? x : x == column ? -1 : x - 1; });
  if (c >= 0) select(self, r, c >= column ? c + 1 : c);
}
void removeRow(KSMatrix* self, SEL _cmd, int row) {
  if (row < 0 || row >= self->_rows) ks::raise(KSRangeException, "%s: no row %d of %d", sel_getName(_cmd), row, self->_rows);
  int r = self->_selectedRow, c = self->_selectedColumn;
  reshape(self, self->_rows - 1, self->_columns, [row](int x) { return x < row ? x : x + 1; },
          [](int x) { return x; });
  select(self, r == row ? -1 : r > row ? r - 1 : r, c);
}
void removeColumn(KSMatrix* self, SEL _cmd, int column) {
  if (column < 0 || column >= self->_columns)
    ks::raise(KSRangeException, "%s: no column %d of %d", sel_getName(_cmd), column, self->_columns);
  int r = self->_selectedRow, c = self->_selectedColumn;
  reshape(self, self->_rows, self->_columns - 1, [](int x) { return x; },
          [column](int x) { return x < column ? x : x + 1; });
  select(self, r, c == column ? -1 : c > column ? c - 1 : c);
}
void addRow(KSMatrix* self, SEL) { self->insertRow(self->_rows); }
void addColumn(KSMatrix* self, SEL) { self->insertColumn(self->_columns); }

void putCell(KSMatrix* self, SEL _cmd, KSCell* cell, int row, int column) {
  checkPosition(self, _cmd, row, column);
  if (!cell) ks::raise(KSInvalidArgumentException, "%s: nil cell", sel_getName(_cmd));
  KSCell* old = at(self, row * self->_columns + column);
  if (old->_controlView == self) old->_controlView = nil;
  cell->setControlView(self);
  self->_cells->replaceObjectAtIndex_withObject(static_cast<uint32_t>(row * self->_columns + column), cell);
  self->setNeedsDisplay(YES);
}

int numberOfRows(KSMatrix* self, SEL) { return self->_rows; }
int numberOfColumns(KSMatrix* self, SEL) { return self->_columns; }
void getNumber(KSMatrix* self, SEL, int* rows, int* columns) {
  if (rows) *rows = self->_rows;
  if (columns) *columns = self->_columns;
}

// ---- Finding cells.

id cells(KSMatrix* self, SEL) { return self->_cells; }
id cellAt(KSMatrix* self, SEL, int row, int column) {
  return inside(self, row, column) ? at(self, row * self->_columns + column) : nil;
}
id cellWithTag(KSMatrix* self, SEL, int tag) {
  for (int i = 0, n = countOf(self); i < n; i++)
    if (at(self, i)->tag() == tag) return at(self, i);
  return nil;
}
BOOL positionOf(KSMatrix* self, SEL, int* row, int* column, KSCell* cell) {
  uint32_t i = cell ? self->_cells->indexOfObjectIdenticalTo(cell) : KSNotFound;
  if (i == KSNotFound) return NO;
  if (row) *row = static_cast<int>(i) / self->_columns;
  if (column) *column = static_cast<int>(i) % self->_columns;
  return YES;
}
KSRect cellFrame(KSMatrix* self, SEL, int row, int column) {
  return KSMakeRect(column * (self->_cellSize.width + self->_intercell.width),
                    row * (self->_cellSize.height + self->_intercell.height), self->_cellSize.width,
                    self->_cellSize.height);
}
BOOL positionAtPoint(KSMatrix* self, SEL, int* row, int* column, KSPoint p) {
  float stepX = self->_cellSize.width + self->_intercell.width;
  float stepY = self->_cellSize.height + self->_intercell.height;
  if (stepX <= 0 || stepY <= 0 || p.x < 0 || p.y < 0) return NO;
  int c = static_cast<int>(std::floor(p.x / stepX)), r = static_cast<int>(std::floor(p.y / stepY));
  // The spacing between cells belongs to none.
  if (!inside(self, r, c) || p.x - c * stepX >= self->_cellSize.width || p.y - r * stepY >= self->_cellSize.height)
    return NO;
  if (row) *row = r;
  if (column) *column = c;
  return YES;
}

// ---- Selection.

void markOnly(KSMatrix* self, int index) {
  for (int i = 0, n = countOf(self); i < n; i++) {
    KSCell* c = at(self, i);
    if (self->_mode == KSRadioModeMatrix) c->setState(i == index ? KSOnState : KSOffState);
    if (self->_mode == KSListModeMatrix) c->setHighlighted(i == index);
  }
}

void selectAt(KSMatrix* self, SEL _cmd, int row, int column) {
  if (row == -1 && column == -1) {
    markOnly(self, -1);
    self->_selectedRow = self->_selectedColumn = -1;
    self->_anchor = -1;
    self->setNeedsDisplay(YES);
    return;
  }
  checkPosition(self, _cmd, row, column);
  int index = row * self->_columns + column;
  markOnly(self, index);
  self->_selectedRow = row;
  self->_selectedColumn = column;
  self->_anchor = index;
  self->setNeedsDisplay(YES);
}

BOOL selectWithTag(KSMatrix* self, SEL, int tag) {
  int row, column;
  KSCell* cell = self->cellWithTag(tag);
  if (!cell || !self->getRow_column_ofCell(&row, &column, cell)) return NO;
  self->selectCellAtRow_column(row, column);
  return YES;
}

void deselectAll(KSMatrix* self, SEL) { self->selectCellAtRow_column(-1, -1); }

void setSelection(KSMatrix* self, SEL _cmd, int start, int end, int anchor, BOOL highlight) {
  int n = countOf(self);
  if (start < 0 || end < 0 || start >= n || end >= n || anchor < -1 || anchor >= n)
    ks::raise(KSRangeException, "%s: %d to %d (anchor %d) outside the %d cells", sel_getName(_cmd), start, end,
              anchor, n);
  if (self->_mode == KSRadioModeMatrix) {
    // One cell on, whatever the range: the end's.
    markOnly(self, end);
  } else {
    int lo = start < end ? start : end, hi = start < end ? end : start;
    for (int i = 0; i < n; i++) at(self, i)->setHighlighted(highlight && i >= lo && i <= hi);
  }
  self->_selectedRow = end / self->_columns;
  self->_selectedColumn = end % self->_columns;
  self->_anchor = anchor;
  self->setNeedsDisplay(YES);
}

void selectAllCells(KSMatrix* self, SEL, id) {
  if (self->_mode == KSRadioModeMatrix || countOf(self) == 0) return;
  self->setSelectionFrom_to_anchor_highlight(0, countOf(self) - 1, 0, YES);
}

id selectedCells(KSMatrix* self, SEL) {
  KSMutableArray* chosen = KSMutableArray::class_()->alloc()->init()->autorelease();
  for (int i = 0, n = countOf(self); i < n; i++) {
    KSCell* c = at(self, i);
    bool on = self->_mode == KSListModeMatrix    ? c->isHighlighted()
              : self->_mode == KSRadioModeMatrix ? c->state() == KSOnState
                                                 : i == self->_selectedRow * self->_columns + self->_selectedColumn;
    if (on) chosen->addObject(c);
  }
  return chosen;
}

id selectedCell(KSMatrix* self, SEL) { return self->cellAtRow_column(self->_selectedRow, self->_selectedColumn); }
int selectedRow(KSMatrix* self, SEL) { return self->_selectedRow; }
int selectedColumn(KSMatrix* self, SEL) { return self->_selectedColumn; }
BOOL allowsEmpty(KSMatrix* self, SEL) { return self->_allowsEmptySelection; }
void setAllowsEmpty(KSMatrix* self, SEL, BOOL flag) { self->_allowsEmptySelection = flag ? YES : NO; }

// ---- Sizes.

KSSize cellSize(KSMatrix* self, SEL) { return self->_cellSize; }
void setCellSize(KSMatrix* self, SEL _cmd, KSSize s) {
  if (!(s.width >= 0 && s.height >= 0)) ks::raise(KSInvalidArgumentException, "%s: negative size", sel_getName(_cmd));
  self->_cellSize = s;
  self->setNeedsDisplay(YES);
}
KSSize intercell(KSMatrix* self, SEL) { return self->_intercell; }
void setIntercell(KSMatrix* self, SEL _cmd, KSSize s) {
  if (!(s.width >= 0 && s.height >= 0)) ks::raise(KSInvalidArgumentException, "%s: negative spacing", sel_getName(_cmd));
  self->_intercell = s;
  self->setNeedsDisplay(YES);
}
void sizeToCells(KSMatrix* self, SEL) {
  float w = self->_columns ? self->_columns * self->_cellSize.width + (self->_columns - 1) * self->_intercell.width : 0;
  float h = self->_rows ? self->_rows * self->_cellSize.height + (self->_rows - 1) * self->_intercell.height : 0;
  self->setFrameSize(KSMakeSize(w, h));
}
void sizeToFit(KSMatrix* self, SEL) { self->sizeToCells(); }

// ---- Target, action, values.

id target(KSMatrix* self, SEL) { return self->_matrixTarget; }
void setTarget(KSMatrix* self, SEL, id t) { self->_matrixTarget = t; }
SEL action(KSMatrix* self, SEL) { return self->_matrixAction; }
void setAction(KSMatrix* self, SEL, SEL a) { self->_matrixAction = a; }
SEL doubleAction(KSMatrix* self, SEL) { return self->_doubleAction; }
void setDoubleAction(KSMatrix* self, SEL, SEL a) { self->_doubleAction = a; }
// A matrix is enabled when any cell is; setting it sets every cell.
BOOL isEnabled(KSMatrix* self, SEL) {
  for (int i = 0, n = countOf(self); i < n; i++)
    if (at(self, i)->isEnabled()) return YES;
  return NO;
}
void setEnabled(KSMatrix* self, SEL, BOOL flag) {
  for (int i = 0, n = countOf(self); i < n; i++) at(self, i)->setEnabled(flag);
  self->setNeedsDisplay(YES);
}

// The cell's own action when it has one, else the matrix's.
void sendActionFor(KSMatrix* self, KSCell* cell) {
  if (cell && cell->action())
    self->sendAction_to(cell->action(), cell->target());
  else
    self->sendAction_to(self->_matrixAction, self->_matrixTarget);
}

// ---- Drawing and the mouse.

void drawRect(KSMatrix* self, SEL, KSRect rect) {
  for (int r = 0; r < self->_rows; r++)
    for (int c = 0; c < self->_columns; c++) {
      KSRect f = self->cellFrameAtRow_column(r, c);
      if (KSIntersectsRect(f, rect)) at(self, r * self->_columns + c)->drawWithFrame_inView(f, self);
    }
}

void selectTextAt(KSMatrix* self, SEL _cmd, int row, int column) {
  checkPosition(self, _cmd, row, column);
  KSWindow* w = self->window();
  // The cell being edited ends first, while it is still the selected one.
  if (self->_editor && w && !w->makeFirstResponder(w)) return;
  self->selectCellAtRow_column(row, column);
  gw::editCell(self, self->selectedCell(), self->cellFrameAtRow_column(row, column));
}

void listPress(KSMatrix* self, KSEvent* event, int index) {
  uint32_t flags = event->modifierFlags();
  int n = countOf(self);
  if ((flags & KSShiftKeyMask) && self->_anchor >= 0 && self->_anchor < n) {
    self->setSelectionFrom_to_anchor_highlight(self->_anchor, index, self->_anchor, YES);
  } else if (flags & KSCommandKeyMask) {
    KSCell* c = at(self, index);
    c->setHighlighted(!c->isHighlighted());
    self->_selectedRow = index / self->_columns;
    self->_selectedColumn = index % self->_columns;
    self->_anchor = index;
  } else {
    self->setSelectionFrom_to_anchor_highlight(index, index, index, YES);
  }
  // Dragging stretches the selection from the anchor.
  int anchor = self->_anchor;
  for (;;) {
    KSEvent* next = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    if (next->type() == KSLeftMouseUp) break;
    int r, c;
    if (self->getRow_column_forPoint(&r, &c, self->convertPoint_fromView(next->locationInWindow(), nil)))
      self->setSelectionFrom_to_anchor_highlight(anchor, r * self->_columns + c, anchor, YES);
  }
}

void mouseDown(KSMatrix* self, SEL, KSEvent* event) {
  int row, column;
  KSPoint p = self->convertPoint_fromView(event->locationInWindow(), nil);
  if (!self->getRow_column_forPoint(&row, &column, p)) return;
  KSCell* cell = self->cellAtRow_column(row, column);
  if (!cell->isEnabled()) return;
  self->retain()->autorelease();
  cell->retain()->autorelease();
  int index = row * self->_columns + column;
  if (cell->isEditable() && cell->type() == KSTextCellType) {
    self->selectTextAtRow_column(row, column);
    return;
  }
  bool send = true;
  if (self->_mode == KSListModeMatrix) {
    listPress(self, event, index);
  } else {
    if (self->_mode == KSRadioModeMatrix) self->selectCellAtRow_column(row, column);
    KSRect frame = self->cellFrameAtRow_column(row, column);
    send = cell->trackMouse_inRect_ofView_untilMouseUp(event, frame, self, YES) && !cell->isContinuous();
    if (self->_mode == KSRadioModeMatrix) markOnly(self, index);  // a click never turns the one cell off
    self->_selectedRow = row;
    self->_selectedColumn = column;
  }
  if (send) sendActionFor(self, cell);
  if (event->clickCount() == 2 && self->_doubleAction) self->sendAction_to(self->_doubleAction, self->_matrixTarget);
}

void performClick(KSMatrix* self, SEL, id) {
  if (KSCell* c = self->selectedCell()) {
    if (!c->isEnabled()) return;
    c->setNextState();
    if (self->_mode == KSRadioModeMatrix) markOnly(self, self->_selectedRow * self->_columns + self->_selectedColumn);
    sendActionFor(self, c);
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSMatrix, KSControl);
KS_REGISTER_CLASS(KSMatrix,
                  {
                      ks::method<initWithFrame>("initWithFrame:"),
                      ks::method<initWithClass>("initWithFrame:mode:cellClass:numberOfRows:numberOfColumns:"),
                      ks::method<initWithPrototype>("initWithFrame:mode:prototype:numberOfRows:numberOfColumns:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<noCell>("cell"),
                      ks::method<mode>("mode"),
                      ks::method<setMode>("setMode:"),
                      ks::method<cellClass>("cellClass"),
                      ks::method<setCellClass>("setCellClass:"),
                      ks::method<prototype>("prototype"),
                      ks::method<setPrototype>("setPrototype:"),
                      ks::method<makeCell>("makeCellAtRow:column:"),
                      ks::method<renew>("renewRows:columns:"),
                      ks::method<addRow>("addRow"),
                      ks::method<addColumn>("addColumn"),
                      ks::method<insertRow>("insertRow:"),
                      ks::method<insertColumn>("insertColumn:"),
                      ks::method<removeRow>("removeRow:"),
                      ks::method<removeColumn>("removeColumn:"),
                      ks::method<putCell>("putCell:atRow:column:"),
                      ks::method<numberOfRows>("numberOfRows"),
                      ks::method<numberOfColumns>("numberOfColumns"),
                      ks::method<getNumber>("getNumberOfRows:columns:"),
                      ks::method<cells>("cells"),
                      ks::method<cellAt>("cellAtRow:column:"),
                      ks::method<cellWithTag>("cellWithTag:"),
                      ks::method<positionOf>("getRow:column:ofCell:"),
                      ks::method<positionAtPoint>("getRow:column:forPoint:"),
                      ks::method<cellFrame>("cellFrameAtRow:column:"),
                      ks::method<selectAt>("selectCellAtRow:column:"),
                      ks::method<selectWithTag>("selectCellWithTag:"),
                      ks::method<selectAllCells>("selectAll:"),
                      ks::method<deselectAll>("deselectAllCells"),
                      ks::method<setSelection>("setSelectionFrom:to:anchor:highlight:"),
                      ks::method<selectedCells>("selectedCells"),
                      ks::method<selectedCell>("selectedCell"),
                      ks::method<selectedRow>("selectedRow"),
                      ks::method<selectedColumn>("selectedColumn"),
                      ks::method<allowsEmpty>("allowsEmptySelection"),
                      ks::method<setAllowsEmpty>("setAllowsEmptySelection:"),
                      ks::method<cellSize>("cellSize"),
                      ks::method<setCellSize>("setCellSize:"),
                      ks::method<intercell>("intercellSpacing"),
                      ks::method<setIntercell>("setIntercellSpacing:"),
                      ks::method<sizeToCells>("sizeToCells"),
                      ks::method<sizeToFit>("sizeToFit"),
                      ks::method<target>("target"),
                      ks::method<setTarget>("setTarget:"),
                      ks::method<action>("action"),
                      ks::method<setAction>("setAction:"),
                      ks::method<doubleAction>("doubleAction"),
                      ks::method<setDoubleAction>("setDoubleAction:"),
                      ks::method<isEnabled>("isEnabled"),
                      ks::method<setEnabled>("setEnabled:"),
                      ks::method<drawRect>("drawRect:"),
                      ks::method<selectTextAt>("selectTextAtRow:column:"),
                      ks::method<mouseDown>("mouseDown:"),
                      ks::method<performClick>("performClick:"),
                  },
                  {
                      ks::method<cellClassOfClass>("cellClass"),
                  });
