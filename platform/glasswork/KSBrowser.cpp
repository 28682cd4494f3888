// The methods of KSBrowser. The columns are an array of scroll views, one
// per loaded column, column i's matrix the document of view i; loading
// appends, selecting in column i drops every view after i first. Only the
// visible columns (firstVisibleColumn and the next maxVisibleColumns - 1)
// are subviews; tile places them, each below its title when titled.
#include "platform/glasswork/KSBrowser.h"

#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSScroller.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr float kSpacing = 4;
constexpr float kTitleHeight = 20;
constexpr float kRowHeight = 17;

enum : unichar { kUp = 0xf700, kDown = 0xf701, kLeft = 0xf702, kRight = 0xf703 };

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

int loaded(KSBrowser* self) { return static_cast<int>(self->_columns->count()); }
KSScrollView* viewOf(KSBrowser* self, int i) {
  return ks::as<KSScrollView>(self->_columns->objectAtIndex(static_cast<uint32_t>(i)));
}
KSMatrix* matrixOf(KSBrowser* self, int i) { return ks::as<KSMatrix>(viewOf(self, i)->documentView()); }

void checkLoaded(KSBrowser* self, SEL cmd, int column) {
  if (column < 0 || column >= loaded(self))
    ks::raise(KSRangeException, "%s: column %d is not loaded (%d are)", sel_getName(cmd), column, loaded(self));
}

// ---- Life.

id initWithFrame(KSBrowser* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSBrowser*>(&KSBrowser::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_columns = KSMutableArray::class_()->alloc()->init();
  self->_titles = KSMutableArray::class_()->alloc()->init();
  self->_pathSeparator = ks::as<KSString>(ks::str<"/">()->copy());
  self->_cellClass = KSBrowserCell::class_();
  self->_matrixClass = KSMatrix::class_();
  self->_maxVisibleColumns = 3;
  self->_minColumnWidth = 100;
  self->_titled = YES;
  return self;
}

void dealloc(KSBrowser* self, SEL _cmd) {
  KSRelease(self->_columns);
  KSRelease(self->_titles);
  KSRelease(self->_pathSeparator);
  ks::sendSuper<void>(&KSBrowser::_obrt_class, self, _cmd);
}

BOOL yes(KSBrowser*, SEL) { return YES; }

// ---- Geometry.

float columnWidth(KSBrowser* self, SEL) {
  int n = self->_maxVisibleColumns;
  float w = (self->_bounds.size.width - (n - 1) * kSpacing) / n;
  return std::max(w, self->_minColumnWidth);
}

float titleBand(KSBrowser* self) { return self->_titled ? kTitleHeight : 0; }

KSRect frameOfColumn(KSBrowser* self, SEL, int column) {
  float w = self->columnWidth();
  return KSMakeRect((column - self->_firstVisibleColumn) * (w + kSpacing), 0, w, self->_bounds.size.height);
}
KSRect titleFrame(KSBrowser* self, SEL, int column) {
  KSRect f = self->frameOfColumn(column);
  return KSMakeRect(f.origin.x, 0, f.size.width, titleBand(self));
}
KSRect insideOf(KSBrowser* self, int column) {
  KSRect f = self->frameOfColumn(column);
  float band = titleBand(self);
  return KSMakeRect(f.origin.x, band, f.size.width, std::max(0.0f, f.size.height - band));
}

int firstVisible(KSBrowser* self, SEL) { return self->_firstVisibleColumn; }
int lastVisible(KSBrowser* self, SEL) {
  return std::min(self->_firstVisibleColumn + self->_maxVisibleColumns, std::max(loaded(self), 1)) - 1;
}
int numberVisible(KSBrowser* self, SEL) { return self->lastVisibleColumn() - self->_firstVisibleColumn + 1; }

void tile(KSBrowser* self, SEL) {
  int last = self->lastVisibleColumn();
  for (int i = 0, n = loaded(self); i < n; i++) {
    KSScrollView* v = viewOf(self, i);
    bool shows = i >= self->_firstVisibleColumn && i <= last;
    if (!shows) {
      if (v->superview() == self) v->removeFromSuperview();
      continue;
    }
    if (v->superview() != self) self->addSubview(v);
    v->setFrame(insideOf(self, i));
    KSMatrix* m = matrixOf(self, i);
    KSSize content = v->contentSize();
    m->setCellSize(KSMakeSize(content.width, kRowHeight));
    m->sizeToCells();
  }
  self->setNeedsDisplay(YES);
}

void scrollColumnToVisible(KSBrowser* self, SEL, int column) {
  int first = self->_firstVisibleColumn, n = self->_maxVisibleColumns;
  if (column < first) first = column;
  if (column >= first + n) first = column - n + 1;
  first = std::max(0, std::min(first, std::max(0, loaded(self) - n)));
  if (first == self->_firstVisibleColumn) return;
  self->_firstVisibleColumn = first;
  self->tile();
}

void resizeSubviewsWithOldSize(KSBrowser* self, SEL, KSSize) { self->tile(); }

// ---- Columns.

void dropAfter(KSBrowser* self, int column) {
  while (loaded(self) > column + 1) {
    uint32_t i = static_cast<uint32_t>(loaded(self) - 1);
    KSScrollView* v = viewOf(self, static_cast<int>(i));
    if (v->superview() == self) v->removeFromSuperview();
    self->_columns->removeObjectAtIndex(i);
    self->_titles->removeObjectAtIndex(i);
  }
  int n = self->_maxVisibleColumns;
  self->_firstVisibleColumn = std::max(0, std::min(self->_firstVisibleColumn, loaded(self) - n));
}

void fill(KSBrowser* self, int column) {
  KSMatrix* m = matrixOf(self, column);
  m->renewRows_columns(0, 1);
  SEL create = ks::sel<"browser:createRowsForColumn:inMatrix:">();
  if (answers(self->_delegate, create)) ks::send<void>(self->_delegate, create, self, column, m);
  for (int r = 0, n = m->numberOfRows(); r < n; r++)
    if (KSBrowserCell* c = ks::asIfInstance<KSBrowserCell>(m->cellAtRow_column(r, 0))) c->setLoaded(YES);
  m->selectCellAtRow_column(-1, -1);
}

void addColumn(KSBrowser* self) {
  int column = loaded(self);
  KSScrollView* v = ks::as<KSScrollView>(KSScrollView::class_()->alloc()->initWithFrame(insideOf(self, column)));
  v->setBorderType(KSBezelBorder);
  v->setHasVerticalScroller(YES);
  KSMatrix* m = ks::as<KSMatrix>(ks::asClass<KSMatrix>(self->_matrixClass)
                                     ->alloc()
                                     ->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(
                                         KSMakeRect(0, 0, v->contentSize().width, 0), KSListModeMatrix,
                                         self->_cellClass, 0, 1));
  m->setIntercellSpacing(KSMakeSize(0, 0));
  m->setCellSize(KSMakeSize(v->contentSize().width, kRowHeight));
  m->setTarget(self);
  m->setAction(ks::sel<"columnClicked:">());
  m->setDoubleAction(ks::sel<"columnDoubleClicked:">());
  v->setDocumentView(m);
  KSRelease(m);
  self->_columns->addObject(v);
  KSRelease(v);
  self->_titles->addObject(ks::str<"">());
  fill(self, column);
  self->tile();
  self->scrollColumnToVisible(column);
}

void loadColumnZero(KSBrowser* self, SEL) {
  dropAfter(self, -1);
  self->_firstVisibleColumn = 0;
  addColumn(self);
}

BOOL isLoaded(KSBrowser* self, SEL) { return loaded(self) > 0 ? YES : NO; }
int lastColumn(KSBrowser* self, SEL) { return loaded(self) - 1; }

void reloadColumn(KSBrowser* self, SEL _cmd, int column) {
  checkLoaded(self, _cmd, column);
  dropAfter(self, column);
  fill(self, column);
  self->tile();
}

void validateVisibleColumns(KSBrowser* self, SEL) {
  SEL valid = ks::sel<"browser:isColumnValid:">();
  if (!answers(self->_delegate, valid)) return;
  for (int c = self->_firstVisibleColumn; c <= self->lastVisibleColumn() && c < loaded(self); c++)
    if (!ks::send<BOOL>(self->_delegate, valid, self, c)) {
      self->reloadColumn(c);  // the columns to its right went with it
      return;
    }
}

id matrixInColumn(KSBrowser* self, SEL, int column) {
  return column >= 0 && column < loaded(self) ? matrixOf(self, column) : nil;
}

id selectedCellIn(KSBrowser* self, SEL, int column) {
  KSMatrix* m = self->matrixInColumn(column);
  return m && m->selectedRow() >= 0 ? m->cellAtRow_column(m->selectedRow(), 0) : nil;
}

int selectedColumn(KSBrowser* self, SEL) {
  for (int c = loaded(self) - 1; c >= 0; c--)
    if (self->selectedCellInColumn(c)) return c;
  return -1;
}

id selectedCell(KSBrowser* self, SEL) {
  int c = self->selectedColumn();
  return c < 0 ? nil : self->selectedCellInColumn(c);
}

bool isBranch(KSCell* cell) {
  KSBrowserCell* b = ks::asIfInstance<KSBrowserCell>(cell);
  return cell && (!b || !b->isLeaf());
}

// After a change of the selection in column: the columns right of it go,
// and a single selected branch loads the next.
void followSelection(KSBrowser* self, int column) {
  dropAfter(self, column);
  KSMatrix* m = matrixOf(self, column);
  KSCell* cell = self->selectedCellInColumn(column);
  if (cell && m->selectedCells()->count() == 1 && isBranch(cell)) addColumn(self);
  self->tile();
}

void selectRowIn(KSBrowser* self, SEL _cmd, int row, int column) {
  checkLoaded(self, _cmd, column);
  KSMatrix* m = matrixOf(self, column);
  if (row < 0) m->selectCellAtRow_column(-1, -1);
  else m->selectCellAtRow_column(row, 0);
  followSelection(self, column);
}

void columnClicked(KSBrowser* self, SEL, KSMatrix* m) {
  self->retain()->autorelease();
  int column = static_cast<int>(self->_columns->indexOfObjectIdenticalTo(m->enclosingScrollView()));
  if (column < 0 || column >= loaded(self)) return;
  if (!self->_allowsMultipleSelection && m->selectedRow() >= 0) m->selectCellAtRow_column(m->selectedRow(), 0);
  followSelection(self, column);
  if (SEL a = self->action()) self->sendAction_to(a, self->target());
}

void columnDoubleClicked(KSBrowser* self, SEL, KSMatrix*) {
  if (self->_doubleAction) self->sendAction_to(self->_doubleAction, self->target());
}

void keyDown(KSBrowser* self, SEL _cmd, KSEvent* e) {
  KSString* chars = e->characters();
  unichar k = chars && chars->length() ? chars->characterAtIndex(0) : 0;
  int c = self->selectedColumn();
  bool moved = false;
  if (k == kLeft && c > 0) {
    // Column c stays, unselected: the children of the parent's cell.
    self->selectRow_inColumn(-1, c);
    self->scrollColumnToVisible(c - 1);
    moved = true;
  } else if (k == kRight && c >= 0 && c + 1 < loaded(self) && matrixOf(self, c + 1)->numberOfRows() > 0) {
    self->selectRow_inColumn(0, c + 1);
    self->scrollColumnToVisible(c + 1);
    moved = true;
  } else if ((k == kUp || k == kDown) && loaded(self)) {
    int column = c < 0 ? 0 : c;
    KSMatrix* m = matrixOf(self, column);
    int row = m->selectedRow(), n = m->numberOfRows();
    int to = row < 0 ? (k == kDown ? 0 : n - 1) : row + (k == kDown ? 1 : -1);
    if (to >= 0 && to < n) {
      self->selectRow_inColumn(to, column);
      moved = true;
    }
  } else if (k != kLeft && k != kRight) {
    ks::sendSuper<void>(&KSBrowser::_obrt_class, self, _cmd, e);
    return;
  }
  if (moved) {
    if (SEL a = self->action()) self->sendAction_to(a, self->target());
  }
}

// ---- Paths.

KSString* joined(KSBrowser* self, int columns) {
  KSMutableString* s = KSMutableString::class_()->alloc()->init()->autorelease();
  for (int c = 0; c < columns; c++) {
    KSCell* cell = self->selectedCellInColumn(c);
    if (!cell) break;
    s->appendString(self->_pathSeparator);
    s->appendString(cell->stringValue());
  }
  if (s->length() == 0) s->appendString(self->_pathSeparator);
  return s;
}

id path(KSBrowser* self, SEL) { return joined(self, self->selectedColumn() + 1); }
id pathToColumn(KSBrowser* self, SEL, int column) { return joined(self, column); }

BOOL setPath(KSBrowser* self, SEL _cmd, KSString* p) {
  if (!p) ks::raise(KSInvalidArgumentException, "%s: nil path", sel_getName(_cmd));
  if (!loaded(self)) self->loadColumnZero();
  self->selectRow_inColumn(-1, 0);
  KSArray* parts = p->componentsSeparatedByString(self->_pathSeparator);
  int column = 0;
  bool afterLeaf = false;
  for (uint32_t i = 0, n = parts->count(); i < n; i++) {
    KSString* title = ks::as<KSString>(parts->objectAtIndex(i));
    if (title->length() == 0) continue;
    if (afterLeaf || column >= loaded(self)) return NO;
    KSMatrix* m = matrixOf(self, column);
    int found = -1;
    for (int r = 0, rows = m->numberOfRows(); r < rows && found < 0; r++)
      if (m->cellAtRow_column(r, 0)->stringValue()->isEqualToString(title)) found = r;
    if (found < 0) return NO;
    self->selectRow_inColumn(found, column);
    afterLeaf = !isBranch(m->cellAtRow_column(found, 0));
    column++;
  }
  self->scrollColumnToVisible(loaded(self) - 1);
  return YES;
}

id pathSeparator(KSBrowser* self, SEL) { return self->_pathSeparator; }
void setPathSeparator(KSBrowser* self, SEL _cmd, KSString* s) {
  if (!s || s->length() == 0) ks::raise(KSInvalidArgumentException, "%s: an empty separator", sel_getName(_cmd));
  KSString* copy = ks::as<KSString>(s->copy());
  KSRelease(self->_pathSeparator);
  self->_pathSeparator = copy;
}

// ---- Classes, sizes, titles.

Class cellClass(KSBrowser* self, SEL) { return self->_cellClass; }
void setCellClass(KSBrowser* self, SEL _cmd, Class cls) {
  if (!cls || !ks::detail::descendsFrom(cls, &KSBrowserCell::_obrt_class))
    ks::raise(KSInvalidArgumentException, "%s: not a class of browser cells", sel_getName(_cmd));
  self->_cellClass = cls;
}
Class matrixClass(KSBrowser* self, SEL) { return self->_matrixClass; }
void setMatrixClass(KSBrowser* self, SEL _cmd, Class cls) {
  if (!cls || !ks::detail::descendsFrom(cls, &KSMatrix::_obrt_class))
    ks::raise(KSInvalidArgumentException, "%s: not a class of matrices", sel_getName(_cmd));
  self->_matrixClass = cls;
}

int maxVisible(KSBrowser* self, SEL) { return self->_maxVisibleColumns; }
void setMaxVisible(KSBrowser* self, SEL _cmd, int n) {
  if (n < 1) ks::raise(KSInvalidArgumentException, "%s: %d columns", sel_getName(_cmd), n);
  self->_maxVisibleColumns = n;
  self->_firstVisibleColumn = std::max(0, std::min(self->_firstVisibleColumn, loaded(self) - n));
  self->scrollColumnToVisible(loaded(self) - 1);
  self->tile();
}
float minColumnWidth(KSBrowser* self, SEL) { return self->_minColumnWidth; }
void setMinColumnWidth(KSBrowser* self, SEL _cmd, float w) {
  if (!(w >= 0)) ks::raise(KSInvalidArgumentException, "%s: a negative width", sel_getName(_cmd));
  self->_minColumnWidth = w;
  self->tile();
}

BOOL isTitled(KSBrowser* self, SEL) { return self->_titled; }
void setTitled(KSBrowser* self, SEL, BOOL f) {
  self->_titled = f ? YES : NO;
  self->tile();
}
float titleHeight(KSBrowser*, SEL) { return kTitleHeight; }

id titleOfColumn(KSBrowser* self, SEL, int column) {
  SEL ask = ks::sel<"browser:titleOfColumn:">();
  if (answers(self->_delegate, ask)) return ks::send<KSString*>(self->_delegate, ask, self, column);
  return column >= 0 && column < loaded(self) ? self->_titles->objectAtIndex(static_cast<uint32_t>(column)) : nil;
}
void setTitleOfColumn(KSBrowser* self, SEL _cmd, KSString* title, int column) {
  checkLoaded(self, _cmd, column);
  if (!title) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  self->_titles->replaceObjectAtIndex_withObject(static_cast<uint32_t>(column), title);
  self->setNeedsDisplay(YES);
}

BOOL allowsMultiple(KSBrowser* self, SEL) { return self->_allowsMultipleSelection; }
void setAllowsMultiple(KSBrowser* self, SEL, BOOL f) { self->_allowsMultipleSelection = f ? YES : NO; }
id target(KSBrowser* self, SEL) { return self->_browserTarget; }
void setTarget(KSBrowser* self, SEL, id t) { self->_browserTarget = t; }
SEL action(KSBrowser* self, SEL) { return self->_browserAction; }
void setAction(KSBrowser* self, SEL, SEL a) { self->_browserAction = a; }
SEL doubleAction(KSBrowser* self, SEL) { return self->_doubleAction; }
void setDoubleAction(KSBrowser* self, SEL, SEL a) { self->_doubleAction = a; }

void drawRect(KSBrowser* self, SEL, KSRect rect) {
  KSColor::class_()->controlColor()->set();
  KSRectFill(rect);
  if (!self->_titled) return;
  for (int c = self->_firstVisibleColumn; c <= self->lastVisibleColumn() && c < loaded(self); c++) {
    KSRect t = self->titleFrameOfColumn(c);
    KSColor::class_()->darkGrayColor()->set();
    KSFrameRect(t);
    KSString* title = self->titleOfColumn(c);
    if (title) gw::drawAligned(title, KSInsetRect(t, 2, 1), gw::textAttributesOf(self->cell(), KSColor::class_()->controlTextColor()),
                              KSCenterTextAlignment);
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSBrowser, KSControl);
KS_REGISTER_CLASS(KSBrowser, {
                                 ks::method<initWithFrame>("initWithFrame:"),
                                 ks::method<dealloc>("dealloc"),
                                 ks::method<yes>("isFlipped"),
                                 ks::method<yes>("acceptsFirstResponder"),
                                 ks::method<columnWidth>("columnWidth"),
                                 ks::method<frameOfColumn>("frameOfColumn:"),
                                 ks::method<titleFrame>("titleFrameOfColumn:"),
                                 ks::method<firstVisible>("firstVisibleColumn"),
                                 ks::method<lastVisible>("lastVisibleColumn"),
                                 ks::method<numberVisible>("numberOfVisibleColumns"),
                                 ks::method<tile>("tile"),
                                 ks::method<scrollColumnToVisible>("scrollColumnToVisible:"),
                                 ks::method<resizeSubviewsWithOldSize>("resizeSubviewsWithOldSize:"),
                                 ks::method<loadColumnZero>("loadColumnZero"),
                                 ks::method<isLoaded>("isLoaded"),
                                 ks::method<lastColumn>("lastColumn"),
                                 ks::method<reloadColumn>("reloadColumn:"),
                                 ks::method<validateVisibleColumns>("validateVisibleColumns"),
                                 ks::method<matrixInColumn>("matrixInColumn:"),
                                 ks::method<selectedCellIn>("selectedCellInColumn:"),
                                 ks::method<selectedColumn>("selectedColumn"),
                                 ks::method<selectedCell>("selectedCell"),
                                 ks::method<selectRowIn>("selectRow:inColumn:"),
                                 ks::method<columnClicked>("columnClicked:"),
                                 ks::method<columnDoubleClicked>("columnDoubleClicked:"),
                                 ks::method<keyDown>("keyDown:"),
                                 ks::method<path>("path"),
                                 ks::method<pathToColumn>("pathToColumn:"),
                                 ks::method<setPath>("setPath:"),
                                 ks::method<pathSeparator>("pathSeparator"),
                                 ks::method<setPathSeparator>("setPathSeparator:"),
                                 ks::method<cellClass>("cellClass"),
                                 ks::method<setCellClass>("setCellClass:"),
                                 ks::method<matrixClass>("matrixClass"),
                                 ks::method<setMatrixClass>("setMatrixClass:"),
                                 ks::method<maxVisible>("maxVisibleColumns"),
                                 ks::method<setMaxVisible>("setMaxVisibleColumns:"),
                                 ks::method<minColumnWidth>("minColumnWidth"),
                                 ks::method<setMinColumnWidth>("setMinColumnWidth:"),
                                 ks::method<isTitled>("isTitled"),
                                 ks::method<setTitled>("setTitled:"),
                                 ks::method<titleHeight>("titleHeight"),
                                 ks::method<titleOfColumn>("titleOfColumn:"),
                                 ks::method<setTitleOfColumn>("setTitle:ofColumn:"),
                                 ks::method<allowsMultiple>("allowsMultipleSelection"),
                                 ks::method<setAllowsMultiple>("setAllowsMultipleSelection:"),
                                 ks::method<target>("target"),
                                 ks::method<setTarget>("setTarget:"),
                                 ks::method<action>("action"),
                                 ks::method<setAction>("setAction:"),
                                 ks::method<doubleAction>("doubleAction"),
                                 ks::method<setDoubleAction>("setDoubleAction:"),
                                 ks::method<drawRect>("drawRect:"),
                             });
