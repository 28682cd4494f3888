// The methods of KSTableView: columns, data, geometry and drawing (the
// selection and events are in KSTableView+Selection.cpp, editing in
// KSTableView+Editing.cpp). Row r spans y from r × pitch to (r + 1) × pitch,
// pitch being rowHeight plus the vertical spacing; column c spans x from
// the total of the columns before it, each its width plus the horizontal
// spacing. The frame is kept at those totals (tile), so a drawing asks the
// data source only for the cells its rectangle meets.
#include "platform/glasswork/KSTableView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableHeaderView.h"
#include "platform/glasswork/KSTableViewRows.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSTableViewSelectionDidChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSTableViewColumnDidMoveNotification);
KS_DEFINE_CONSTANT_STRING(KSTableViewColumnDidResizeNotification);
}

namespace {

constexpr float kHeaderHeight = 20;

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

int columnCount(KSTableView* self) { return static_cast<int>(self->_tableColumns->count()); }
KSTableColumn* columnAt(KSTableView* self, int i) {
  return ks::as<KSTableColumn>(self->_tableColumns->objectAtIndex(static_cast<uint32_t>(i)));
}
float pitch(KSTableView* self) { return self->_rowHeight + self->_intercellSpacing.height; }

// ---- Life.

id initWithFrame(KSTableView* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSTableView*>(&KSTableView::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_tableColumns = KSMutableArray::class_()->alloc()->init();
  self->_rowHeight = 16;
  self->_intercellSpacing = KSMakeSize(3, 2);
  self->_gridColor = KSColor::class_()->gridColor()->retain();
  self->_backgroundColor = KSColor::class_()->controlBackgroundColor()->retain();
  self->_allowsEmptySelection = YES;
  self->_allowsColumnReordering = YES;
  self->_allowsColumnResizing = YES;
  self->_anchorRow = self->_lastRow = -1;
  self->_numberOfRows = -1;
  self->_clickedRow = self->_clickedColumn = -1;
  self->_editedRow = self->_editedColumn = -1;
  self->_headerView = ks::as<KSTableHeaderView>(
      KSTableHeaderView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, frame.size.width, kHeaderHeight)));
  self->_headerView->setTableView(self);
  return self;
}

void dealloc(KSTableView* self, SEL _cmd) {
  for (int i = 0, n = columnCount(self); i < n; i++) columnAt(self, i)->setTableView(nil);
  KSRelease(self->_tableColumns);
  if (self->_headerView) self->_headerView->setTableView(nil);
  KSRelease(self->_headerView);
  KSRelease(self->_gridColor);
  KSRelease(self->_backgroundColor);
  KSRelease(self->_editingCell);
  gw::freeSelectedRows(self);
  ks::sendSuper<void>(&KSTableView::_obrt_class, self, _cmd);
}

BOOL yes(KSTableView*, SEL) { return YES; }
// drawRect: fills all it draws with the background colour.
BOOL isOpaque(KSTableView* self, SEL) { return self->_backgroundColor->_alpha >= 1 ? YES : NO; }

// ---- Columns.

id tableColumns(KSTableView* self, SEL) { return self->_tableColumns; }
int numberOfColumns(KSTableView* self, SEL) { return columnCount(self); }

void addTableColumn(KSTableView* self, SEL _cmd, KSTableColumn* c) {
  if (!c) ks::raise(KSInvalidArgumentException, "%s: nil column", sel_getName(_cmd));
  if (c->tableView())
    ks::raise(KSInvalidArgumentException, "%s: %@ belongs to a table already", sel_getName(_cmd), c);
  self->_tableColumns->addObject(c);
  c->setTableView(self);
  self->tile();
}

void removeTableColumn(KSTableView* self, SEL, KSTableColumn* c) {
  if (!c || c->tableView() != self) return;
  if (self->_editedColumn >= 0) self->abortEditing();
  c->setTableView(nil);
  self->_tableColumns->removeObjectIdenticalTo(c);
  self->tile();
}

int columnWithIdentifier(KSTableView* self, SEL, id identifier) {
  for (int i = 0, n = columnCount(self); i < n; i++) {
    id own = columnAt(self, i)->identifier();
    if (own == identifier || (own && identifier && ks::rootFace(own)->isEqual(identifier))) return i;
  }
  return -1;
}
id tableColumnWithIdentifier(KSTableView* self, SEL, id identifier) {
  int i = self->columnWithIdentifier(identifier);
  return i < 0 ? nil : columnAt(self, i);
}
id headerView(KSTableView* self, SEL) { return self->_headerView; }

// ---- Data.

id dataSource(KSTableView* self, SEL) { return self->_dataSource; }
void setDataSource(KSTableView* self, SEL, id source) {
  self->_dataSource = source;
  self->reloadData();
}

int numberOfRows(KSTableView* self, SEL) {
  if (self->_numberOfRows >= 0) return self->_numberOfRows;
  SEL count = ks::sel<"numberOfRowsInTableView:">();
  int n = answers(self->_dataSource, count) ? ks::send<int>(self->_dataSource, count, self) : 0;
  if (n < 0)
    ks::raise(KSInternalInconsistencyException, "numberOfRowsInTableView: of %@ answered %d rows", self->_dataSource, n);
  self->_numberOfRows = n;
  return n;
}

void noteNumberOfRowsChanged(KSTableView* self, SEL) {
  self->_numberOfRows = -1;
  int n = self->numberOfRows();
  gw::trimSelectedRows(self, n);
  if (self->_lastRow >= n) self->_lastRow = gw::selectedRows(self).empty() ? -1 : *gw::selectedRows(self).rbegin();
  if (self->_anchorRow >= n) self->_anchorRow = self->_lastRow;
  self->tile();
}

void reloadData(KSTableView* self, SEL) {
  self->noteNumberOfRowsChanged();
  self->setNeedsDisplay(YES);
}

// ---- Geometry.

float rowHeight(KSTableView* self, SEL) { return self->_rowHeight; }
void setRowHeight(KSTableView* self, SEL _cmd, float h) {
  if (!(h > 0)) ks::raise(KSInvalidArgumentException, "%s: height %g is not positive", sel_getName(_cmd), static_cast<double>(h));
  self->_rowHeight = h;
  self->tile();
}
KSSize intercellSpacing(KSTableView* self, SEL) { return self->_intercellSpacing; }
void setIntercellSpacing(KSTableView* self, SEL _cmd, KSSize s) {
  if (!(s.width >= 0 && s.height >= 0))
    ks::raise(KSInvalidArgumentException, "%s: negative spacing", sel_getName(_cmd));
  self->_intercellSpacing = s;
  self->tile();
}
BOOL drawsGrid(KSTableView* self, SEL) { return self->_drawsGrid; }
void setDrawsGrid(KSTableView* self, SEL, BOOL f) {
  self->_drawsGrid = f ? YES : NO;
  self->setNeedsDisplay(YES);
}
void assignColour(KSTableView* self, KSColor** slot, KSColor* c, SEL cmd) {
  if (!c) ks::raise(KSInvalidArgumentException, "%s: nil colour", sel_getName(cmd));
  KSRetain(c);
  KSRelease(*slot);
  *slot = c;
  self->setNeedsDisplay(YES);
}
id gridColor(KSTableView* self, SEL) { return self->_gridColor; }
void setGridColor(KSTableView* self, SEL _cmd, KSColor* c) { assignColour(self, &self->_gridColor, c, _cmd); }
id backgroundColor(KSTableView* self, SEL) { return self->_backgroundColor; }
void setBackgroundColor(KSTableView* self, SEL _cmd, KSColor* c) { assignColour(self, &self->_backgroundColor, c, _cmd); }

float columnsWidth(KSTableView* self) {
  float w = 0;
  for (int i = 0, n = columnCount(self); i < n; i++) w += columnAt(self, i)->width() + self->_intercellSpacing.width;
  return w;
}

KSRect rectOfRow(KSTableView* self, SEL, int row) {
  if (row < 0 || row >= self->numberOfRows()) return KSMakeRect(0, 0, 0, 0);
  return KSMakeRect(0, row * pitch(self), columnsWidth(self), pitch(self));
}

KSRect rectOfColumn(KSTableView* self, SEL, int column) {
  if (column < 0 || column >= columnCount(self)) return KSMakeRect(0, 0, 0, 0);
  float x = 0;
  for (int i = 0; i < column; i++) x += columnAt(self, i)->width() + self->_intercellSpacing.width;
  return KSMakeRect(x, 0, columnAt(self, column)->width() + self->_intercellSpacing.width,
                    self->numberOfRows() * pitch(self));
}

KSRange rowsInRect(KSTableView* self, SEL, KSRect r) {
  int n = self->numberOfRows();
  if (r.size.width <= 0 || r.size.height <= 0 || n == 0) return KSMakeRange(0, 0);
  float p = pitch(self);
  double first = std::floor(r.origin.y / p), end = std::ceil((r.origin.y + r.size.height) / p);
  first = std::max(first, 0.0);
  end = std::min(end, static_cast<double>(n));
  if (end <= first) return KSMakeRange(0, 0);
  return KSMakeRange(static_cast<uint32_t>(first), static_cast<uint32_t>(end - first));
}

KSRange columnsInRect(KSTableView* self, SEL, KSRect r) {
  if (r.size.width <= 0 || r.size.height <= 0) return KSMakeRange(0, 0);
  int first = -1, last = -1;
  float x = 0;
  for (int i = 0, n = columnCount(self); i < n; i++) {
    float w = columnAt(self, i)->width() + self->_intercellSpacing.width;
    if (x < r.origin.x + r.size.width && x + w > r.origin.x) {
      if (first < 0) first = i;
      last = i;
    }
    x += w;
  }
  return first < 0 ? KSMakeRange(0, 0) : KSMakeRange(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1));
}

int rowAtPoint(KSTableView* self, SEL, KSPoint p) {
  if (p.y < 0 || p.x < 0 || p.x >= columnsWidth(self)) return -1;
  double row = std::floor(p.y / pitch(self));
  return row < self->numberOfRows() ? static_cast<int>(row) : -1;
}

int columnAtPoint(KSTableView* self, SEL, KSPoint p) {
  float x = 0;
  for (int i = 0, n = columnCount(self); i < n; i++) {
    float w = columnAt(self, i)->width() + self->_intercellSpacing.width;
    if (p.x >= x && p.x < x + w) return i;
    x += w;
  }
  return -1;
}

KSRect frameOfCell(KSTableView* self, SEL, int column, int row) {
  KSRect c = self->rectOfColumn(column), r = self->rectOfRow(row);
  if (KSIsEmptyRect(c) || KSIsEmptyRect(r)) return KSMakeRect(0, 0, 0, 0);
  KSSize s = self->_intercellSpacing;
  return KSMakeRect(c.origin.x + s.width / 2, r.origin.y + s.height / 2, c.size.width - s.width, self->_rowHeight);
}

void tile(KSTableView* self, SEL) {
  KSSize size = KSMakeSize(columnsWidth(self), self->numberOfRows() * pitch(self));
  if (size.width != self->_frame.size.width || size.height != self->_frame.size.height) self->setFrameSize(size);
  if (self->_headerView) {
    self->_headerView->setFrameSize(KSMakeSize(size.width, kHeaderHeight));
    self->_headerView->setNeedsDisplay(YES);
  }
  self->setNeedsDisplay(YES);
}

void sizeToFit(KSTableView* self, SEL) {
  KSView* s = self->_superview;
  float target = ks::asIfInstance<KSClipView>(s) ? s->bounds().size.width : self->_frame.size.width;
  float spare = target - columnsWidth(self);
  // Share what is spare (or missing) among the columns that can still
  // move, again and again, as some reach a limit.
  for (int round = 0; round < 8 && std::fabs(spare) >= 0.5f; round++) {
    std::vector<KSTableColumn*> open;
    for (int i = 0, n = columnCount(self); i < n; i++) {
      KSTableColumn* c = columnAt(self, i);
      if (c->isResizable() && (spare > 0 ? c->width() < c->maxWidth() : c->width() > c->minWidth())) open.push_back(c);
    }
    if (open.empty()) break;
    float share = spare / static_cast<float>(open.size());
    for (KSTableColumn* c : open) {
      float before = c->width();
      c->setWidth(before + share);
      spare -= c->width() - before;
    }
  }
  self->tile();
}

void scrollRowToVisible(KSTableView* self, SEL, int row) {
  KSRect r = self->rectOfRow(row);
  if (!KSIsEmptyRect(r)) self->scrollRectToVisible(KSMakeRect(self->visibleRect().origin.x, r.origin.y, 1, r.size.height));
}

void scrollColumnToVisible(KSTableView* self, SEL, int column) {
  KSRect c = self->rectOfColumn(column);
  if (!KSIsEmptyRect(c)) self->scrollRectToVisible(KSMakeRect(c.origin.x, self->visibleRect().origin.y, c.size.width, 1));
}

// ---- Drawing.

void drawRect(KSTableView* self, SEL, KSRect rect) {
  self->_backgroundColor->set();
  KSRectFill(rect);
  KSRange rows = self->rowsInRect(rect);
  for (uint32_t r = rows.location; r < rows.location + rows.length; r++) self->drawRow_clipRect(static_cast<int>(r), rect);
  if (self->_drawsGrid) self->drawGridInClipRect(rect);
}

void drawRow(KSTableView* self, SEL, int row, KSRect clip) {
  BOOL selected = self->isRowSelected(row);
  KSRect band = KSIntersectionRect(self->rectOfRow(row), clip);
  if (selected && !KSIsEmptyRect(band)) {
    KSColor::class_()->selectedControlColor()->set();
    KSRectFill(band);
  }
  KSRange columns = self->columnsInRect(band);
  SEL valueOf = ks::sel<"tableView:objectValueForTableColumn:row:">();
  SEL willDisplay = ks::sel<"tableView:willDisplayCell:forTableColumn:row:">();
  bool asks = answers(self->_dataSource, valueOf), tells = answers(self->_delegate, willDisplay);
  for (uint32_t i = columns.location; i < columns.location + columns.length; i++) {
    int c = static_cast<int>(i);
    if (c == self->_editedColumn && row == self->_editedRow) continue;  // the field editor shows it
    KSTableColumn* column = columnAt(self, c);
    KSCell* cell = column->dataCell();
    cell->setObjectValue(asks ? ks::send<id>(self->_dataSource, valueOf, self, column, row) : nil);
    cell->_highlighted = selected;
    if (tells) ks::send<void>(self->_delegate, willDisplay, self, cell, column, row);
    cell->drawWithFrame_inView(self->frameOfCellAtColumn_row(c, row), self);
    cell->_highlighted = NO;
  }
}

// One line in the spacing below each row and right of each column.
void drawGrid(KSTableView* self, SEL, KSRect clip) {
  self->_gridColor->set();
  KSRange rows = self->rowsInRect(clip);
  float p = pitch(self), width = columnsWidth(self);
  for (uint32_t r = rows.location; r < rows.location + rows.length; r++)
    KSRectFill(KSIntersectionRect(KSMakeRect(0, (r + 1) * p - 1, width, 1), clip));
  KSRange columns = self->columnsInRect(clip);
  for (uint32_t i = columns.location; i < columns.location + columns.length; i++) {
    KSRect c = self->rectOfColumn(static_cast<int>(i));
    KSRectFill(KSIntersectionRect(KSMakeRect(c.origin.x + c.size.width - 1, c.origin.y, 1, c.size.height), clip));
  }
}

SEL doubleAction(KSTableView* self, SEL) { return self->_doubleAction; }
void setDoubleAction(KSTableView* self, SEL, SEL a) { self->_doubleAction = a; }
int clickedRow(KSTableView* self, SEL) { return self->_clickedRow; }
int clickedColumn(KSTableView* self, SEL) { return self->_clickedColumn; }
int editedRow(KSTableView* self, SEL) { return self->_editedRow; }
int editedColumn(KSTableView* self, SEL) { return self->_editedColumn; }

}  // namespace

KS_CLASS_DEFINITION(KSTableView, KSControl);
KS_REGISTER_CLASS(KSTableView, {
                                   ks::method<initWithFrame>("initWithFrame:"),
                                   ks::method<dealloc>("dealloc"),
                                   ks::method<yes>("isFlipped"),
                                   ks::method<yes>("acceptsFirstResponder"),
                                   ks::method<isOpaque>("isOpaque"),
                                   ks::method<tableColumns>("tableColumns"),
                                   ks::method<numberOfColumns>("numberOfColumns"),
                                   ks::method<addTableColumn>("addTableColumn:"),
                                   ks::method<removeTableColumn>("removeTableColumn:"),
                                   ks::method<columnWithIdentifier>("columnWithIdentifier:"),
                                   ks::method<tableColumnWithIdentifier>("tableColumnWithIdentifier:"),
                                   ks::method<headerView>("headerView"),
                                   ks::method<dataSource>("dataSource"),
                                   ks::method<setDataSource>("setDataSource:"),
                                   ks::method<numberOfRows>("numberOfRows"),
                                   ks::method<noteNumberOfRowsChanged>("noteNumberOfRowsChanged"),
                                   ks::method<reloadData>("reloadData"),
                                   ks::method<rowHeight>("rowHeight"),
                                   ks::method<setRowHeight>("setRowHeight:"),
                                   ks::method<intercellSpacing>("intercellSpacing"),
                                   ks::method<setIntercellSpacing>("setIntercellSpacing:"),
                                   ks::method<drawsGrid>("drawsGrid"),
                                   ks::method<setDrawsGrid>("setDrawsGrid:"),
                                   ks::method<gridColor>("gridColor"),
                                   ks::method<setGridColor>("setGridColor:"),
                                   ks::method<backgroundColor>("backgroundColor"),
                                   ks::method<setBackgroundColor>("setBackgroundColor:"),
                                   ks::method<rectOfRow>("rectOfRow:"),
                                   ks::method<rectOfColumn>("rectOfColumn:"),
                                   ks::method<rowsInRect>("rowsInRect:"),
                                   ks::method<columnsInRect>("columnsInRect:"),
                                   ks::method<rowAtPoint>("rowAtPoint:"),
                                   ks::method<columnAtPoint>("columnAtPoint:"),
                                   ks::method<frameOfCell>("frameOfCellAtColumn:row:"),
                                   ks::method<tile>("tile"),
                                   ks::method<sizeToFit>("sizeToFit"),
                                   ks::method<scrollRowToVisible>("scrollRowToVisible:"),
                                   ks::method<scrollColumnToVisible>("scrollColumnToVisible:"),
                                   ks::method<drawRect>("drawRect:"),
                                   ks::method<drawRow>("drawRow:clipRect:"),
                                   ks::method<drawGrid>("drawGridInClipRect:"),
                                   ks::method<doubleAction>("doubleAction"),
                                   ks::method<setDoubleAction>("setDoubleAction:"),
                                   ks::method<clickedRow>("clickedRow"),
                                   ks::method<clickedColumn>("clickedColumn"),
                                   ks::method<editedRow>("editedRow"),
                                   ks::method<editedColumn>("editedColumn"),
                               });
