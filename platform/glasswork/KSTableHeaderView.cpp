// The methods of KSTableHeaderView. The header shares the table's x axis:
// a column's title spans the column's rectangle, so the scroll view keeps
// the two in step by scrolling them sideways together.
#include "platform/glasswork/KSTableHeaderView.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr float kEdge = 3;

BOOL yes(KSTableHeaderView*, SEL) { return YES; }
id tableView(KSTableHeaderView* self, SEL) { return self->_tableView; }
void setTableView(KSTableHeaderView* self, SEL, KSTableView* t) { self->_tableView = t; }

KSRect headerRect(KSTableHeaderView* self, SEL, int column) {
  if (!self->_tableView) return KSMakeRect(0, 0, 0, 0);
  KSRect r = self->_tableView->rectOfColumn(column);
  return KSMakeRect(r.origin.x, 0, r.size.width, self->_bounds.size.height);
}

int columnAt(KSTableHeaderView* self, SEL, KSPoint p) {
  if (!self->_tableView || p.y < 0 || p.y >= self->_bounds.size.height) return -1;
  return self->_tableView->columnAtPoint(KSMakePoint(p.x, 0));
}

KSTableColumn* columnOf(KSTableView* t, int i) {
  return ks::as<KSTableColumn>(t->tableColumns()->objectAtIndex(static_cast<uint32_t>(i)));
}

// The column whose right edge is within kEdge points of x, or -1.
int edgeAt(KSTableHeaderView* self, float x) {
  KSTableView* t = self->_tableView;
  for (int i = 0, n = t->numberOfColumns(); i < n; i++) {
    KSRect r = t->rectOfColumn(i);
    float edge = r.origin.x + r.size.width;
    if (x >= edge - kEdge && x <= edge + kEdge) return i;
  }
  return -1;
}

float xOf(KSTableHeaderView* self, KSEvent* e) { return self->convertPoint_fromView(e->locationInWindow(), nil).x; }

void resize(KSTableHeaderView* self, KSEvent* press, int column) {
  KSTableView* t = self->_tableView;
  KSTableColumn* c = columnOf(t, column);
  float old = c->width(), start = xOf(self, press);
  KSEvent* e;
  do {
    e = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    c->setWidth(old + xOf(self, e) - start);
  } while (e->type() != KSLeftMouseUp);
  if (c->width() == old) return;
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      c, ks::str<"KSTableColumn">(), KSNumber::class_()->numberWithFloat(old), ks::str<"KSOldWidth">());
  KSNotification* n =
      KSNotification::class_()->notificationWithName_object_userInfo(KSTableViewColumnDidResizeNotification, t, info);
  KSNotificationCenter::class_()->defaultCenter()->postNotification(n);
  id d = t->delegate();
  SEL heard = ks::sel<"tableViewColumnDidResize:">();
  if (d && ks::rootFace(d)->respondsToSelector(heard)) ks::send<void>(d, heard, n);
}

void mouseDown(KSTableHeaderView* self, SEL, KSEvent* press) {
  KSTableView* t = self->_tableView;
  if (!t) return;
  self->retain()->autorelease();
  t->retain()->autorelease();
  KSPoint p = self->convertPoint_fromView(press->locationInWindow(), nil);
  int edge = edgeAt(self, p.x);
  if (edge >= 0 && t->allowsColumnResizing() && columnOf(t, edge)->isResizable()) {
    resize(self, press, edge);
    return;
  }
  int from = self->columnAtPoint(p);
  KSEvent* e;
  do e = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
  while (e->type() != KSLeftMouseUp);
  if (from < 0 || !t->allowsColumnReordering()) return;
  KSPoint at = self->convertPoint_fromView(e->locationInWindow(), nil);
  // Past either end, the column goes to that end.
  int n = t->numberOfColumns();
  int to = at.x < 0 ? 0 : self->columnAtPoint(KSMakePoint(at.x, 0));
  if (to < 0) to = n - 1;
  if (to != from) t->moveColumn_toColumn(from, to);
}

void drawRect(KSTableHeaderView* self, SEL, KSRect rect) {
  KSColor::class_()->controlColor()->set();
  KSRectFill(rect);
  KSTableView* t = self->_tableView;
  if (!t) return;
  KSRange columns = t->columnsInRect(KSMakeRect(rect.origin.x, 0, rect.size.width, 1));
  for (uint32_t i = columns.location; i < columns.location + columns.length; i++) {
    KSRect r = self->headerRectOfColumn(static_cast<int>(i));
    KSCell* cell = columnOf(t, static_cast<int>(i))->headerCell();
    KSColor::class_()->darkGrayColor()->set();
    KSFrameRect(r);
    cell->drawInteriorWithFrame_inView(KSInsetRect(r, 1, 1), self);
  }
}

}  // namespace

KS_CLASS_DEFINITION(KSTableHeaderView, KSView);
KS_REGISTER_CLASS(KSTableHeaderView, {
                                         ks::method<yes>("isFlipped"),
                                         ks::method<tableView>("tableView"),
                                         ks::method<setTableView>("setTableView:"),
                                         ks::method<headerRect>("headerRectOfColumn:"),
                                         ks::method<columnAt>("columnAtPoint:"),
                                         ks::method<mouseDown>("mouseDown:"),
                                         ks::method<drawRect>("drawRect:"),
                                     });
