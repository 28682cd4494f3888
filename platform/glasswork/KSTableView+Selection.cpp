// KSTableView's selection and events. Every change of the selected rows
// goes through one path (commit): the rows are compared with what they
// were and, when they differ, KSTableViewSelectionDidChangeNotification
// is posted once and the delegate hears tableViewSelectionDidChange:. A
// press, its drags and its release are one change; so is a key.
#include <set>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTableViewRows.h"
#include "platform/glasswork/KSWindow.h"

namespace gw {

std::set<int>& selectedRows(KSTableView* self) {
  if (!self->_selection) self->_selection = new std::set<int>();
  return *static_cast<std::set<int>*>(self->_selection);
}

void freeSelectedRows(KSTableView* self) {
  delete static_cast<std::set<int>*>(self->_selection);
  self->_selection = nullptr;
}

void trimSelectedRows(KSTableView* self, int count) {
  std::set<int>& rows = selectedRows(self);
  rows.erase(rows.lower_bound(count), rows.end());
}

}  // namespace gw

namespace {

using gw::selectedRows;

enum : unichar { kUpArrow = 0xf700, kDownArrow = 0xf701 };

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

void post(KSTableView* self, KSString* name, SEL heard, KSDictionary* info = nil) {
  KSNotification* n = KSNotification::class_()->notificationWithName_object_userInfo(name, self, info);
  KSNotificationCenter::class_()->defaultCenter()->postNotification(n);
  if (answers(self->_delegate, heard)) ks::send<void>(self->_delegate, heard, n);
}

// Makes rows the selection, with last the selected row; one notice when
// anything changed.
void commit(KSTableView* self, const std::set<int>& before) {
  std::set<int>& now = selectedRows(self);
  if (now.empty()) self->_lastRow = -1;
  else if (!now.count(self->_lastRow)) self->_lastRow = *now.rbegin();
  if (now == before) return;
  self->setNeedsDisplay(YES);
  post(self, KSTableViewSelectionDidChangeNotification, ks::sel<"tableViewSelectionDidChange:">());
}

bool shouldSelect(KSTableView* self, int row) {
  SEL ask = ks::sel<"tableView:shouldSelectRow:">();
  return !answers(self->_delegate, ask) || ks::send<BOOL>(self->_delegate, ask, self, row);
}

void checkRow(KSTableView* self, SEL cmd, int row) {
  int n = self->numberOfRows();
  if (row < 0 || row >= n) ks::raise(KSRangeException, "%s: no row %d of %d", sel_getName(cmd), row, n);
}

// ---- Selection by the program.

BOOL allowsMultiple(KSTableView* self, SEL) { return self->_allowsMultipleSelection; }
void setAllowsMultiple(KSTableView* self, SEL, BOOL f) { self->_allowsMultipleSelection = f ? YES : NO; }
BOOL allowsEmpty(KSTableView* self, SEL) { return self->_allowsEmptySelection; }
void setAllowsEmpty(KSTableView* self, SEL, BOOL f) { self->_allowsEmptySelection = f ? YES : NO; }
BOOL allowsReordering(KSTableView* self, SEL) { return self->_allowsColumnReordering; }
void setAllowsReordering(KSTableView* self, SEL, BOOL f) { self->_allowsColumnReordering = f ? YES : NO; }
BOOL allowsResizing(KSTableView* self, SEL) { return self->_allowsColumnResizing; }
void setAllowsResizing(KSTableView* self, SEL, BOOL f) { self->_allowsColumnResizing = f ? YES : NO; }

void selectRow(KSTableView* self, SEL _cmd, int row, BOOL extend) {
  checkRow(self, _cmd, row);
  std::set<int> before = selectedRows(self);
  if (!extend || !self->_allowsMultipleSelection) selectedRows(self).clear();
  selectedRows(self).insert(row);
  self->_lastRow = row;
  if (!extend) self->_anchorRow = row;
  commit(self, before);
}

void deselectRow(KSTableView* self, SEL, int row) {
  std::set<int> before = selectedRows(self);
  if (!self->_allowsEmptySelection && before.size() == 1 && before.count(row)) return;
  selectedRows(self).erase(row);
  commit(self, before);
}

void deselectAll(KSTableView* self, SEL, id) {
  std::set<int> before = selectedRows(self);
  selectedRows(self).clear();
  if (!self->_allowsEmptySelection && self->_lastRow >= 0) selectedRows(self).insert(self->_lastRow);
  self->_anchorRow = self->_lastRow = selectedRows(self).empty() ? -1 : self->_lastRow;
  commit(self, before);
}

void selectAll(KSTableView* self, SEL, id) {
  int n = self->numberOfRows();
  if (!self->_allowsMultipleSelection || n == 0) return;
  std::set<int> before = selectedRows(self);
  for (int r = 0; r < n; r++) selectedRows(self).insert(r);
  commit(self, before);
}

BOOL isRowSelected(KSTableView* self, SEL, int row) { return selectedRows(self).count(row) ? YES : NO; }
int selectedRow(KSTableView* self, SEL) { return self->_lastRow; }
int numberOfSelectedRows(KSTableView* self, SEL) { return static_cast<int>(selectedRows(self).size()); }

id selectedRowEnumerator(KSTableView* self, SEL) {
  KSMutableArray* rows = KSMutableArray::class_()->array();
  for (int r : selectedRows(self)) rows->addObject(KSNumber::class_()->numberWithInt(r));
  return rows->objectEnumerator();
}

void moveColumn(KSTableView* self, SEL _cmd, int from, int to) {
  int n = self->numberOfColumns();
  if (from < 0 || from >= n || to < 0 || to >= n)
    ks::raise(KSRangeException, "%s: columns %d and %d of %d", sel_getName(_cmd), from, to, n);
  if (from == to) return;
  if (self->_editedColumn >= 0) self->abortEditing();
  id column = self->_tableColumns->objectAtIndex(static_cast<uint32_t>(from));
  KSRetain(column);
  self->_tableColumns->removeObjectAtIndex(static_cast<uint32_t>(from));
  self->_tableColumns->insertObject_atIndex(column, static_cast<uint32_t>(to));
  KSRelease(column);
  self->tile();
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithInt(from), ks::str<"KSOldColumn">(), KSNumber::class_()->numberWithInt(to),
      ks::str<"KSNewColumn">());
  post(self, KSTableViewColumnDidMoveNotification, ks::sel<"tableViewColumnDidMove:">(), info);
}

// ---- Selection by the user.

// The rows from the anchor to row, as the press's modifiers and the mode
// ask, each the delegate lets be selected, over the selection the press
// started from.
void selectByUser(KSTableView* self, const std::set<int>& start, int row, uint32_t modifiers) {
  bool multiple = self->_allowsMultipleSelection;
  std::set<int>& rows = selectedRows(self);
  if (multiple && (modifiers & KSShiftKeyMask) && self->_anchorRow >= 0) {
    rows.clear();
    int low = self->_anchorRow < row ? self->_anchorRow : row, high = self->_anchorRow < row ? row : self->_anchorRow;
    for (int r = low; r <= high; r++)
      if (r == self->_anchorRow || shouldSelect(self, r)) rows.insert(r);
    if (rows.count(row)) self->_lastRow = row;
  } else if (multiple && (modifiers & KSCommandKeyMask)) {
    rows = start;
    if (rows.count(row)) {
      if (rows.size() > 1 || self->_allowsEmptySelection) rows.erase(row);
    } else if (shouldSelect(self, row)) {
      rows.insert(row);
      self->_lastRow = self->_anchorRow = row;
    }
  } else if (shouldSelect(self, row)) {
    rows.clear();
    rows.insert(row);
    self->_lastRow = self->_anchorRow = row;
  }
}

bool mayEdit(KSTableView* self, int column, int row) {
  if (column < 0 || row < 0) return false;
  KSTableColumn* c = ks::as<KSTableColumn>(self->tableColumns()->objectAtIndex(static_cast<uint32_t>(column)));
  if (!c->isEditable() || !answers(self->_dataSource, ks::sel<"tableView:setObjectValue:forTableColumn:row:">()))
    return false;
  SEL ask = ks::sel<"tableView:shouldEditTableColumn:row:">();
  return !answers(self->_delegate, ask) || ks::send<BOOL>(self->_delegate, ask, self, c, row);
}

void mouseDown(KSTableView* self, SEL, KSEvent* press) {
  self->retain()->autorelease();
  KSPoint p = self->convertPoint_fromView(press->locationInWindow(), nil);
  int row = self->rowAtPoint(p), column = self->columnAtPoint(p);
  self->_clickedRow = row;
  self->_clickedColumn = column;
  if (self->_editedRow >= 0 && self->window() && !self->window()->makeFirstResponder(self)) return;
  if (press->clickCount() >= 2 && row >= 0) {
    if (mayEdit(self, column, row)) {
      self->editColumn_row_withEvent_select(column, row, press, YES);
    } else if (self->_doubleAction) {
      self->sendAction_to(self->_doubleAction, self->target());
    }
    return;
  }
  std::set<int> start = selectedRows(self);
  uint32_t modifiers = press->modifierFlags();
  if (row >= 0) selectByUser(self, start, row, modifiers);
  else if (self->_allowsEmptySelection && !(modifiers & (KSShiftKeyMask | KSCommandKeyMask))) selectedRows(self).clear();
  self->setNeedsDisplay(YES);
  // Drags stretch the selection from the anchor (with multiple
  // selection), scrolling when they leave the clip view.
  for (;;) {
    KSEvent* e = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
    if (e->type() == KSLeftMouseUp) break;
    self->autoscroll(e);
    int at = self->rowAtPoint(self->convertPoint_fromView(e->locationInWindow(), nil));
    if (at >= 0 && at != self->_lastRow && row >= 0)
      selectByUser(self, start, at, self->_allowsMultipleSelection ? static_cast<uint32_t>(KSShiftKeyMask) : 0u);
  }
  commit(self, start);
  if (SEL a = self->action()) self->sendAction_to(a, self->target());
}

void keyDown(KSTableView* self, SEL, KSEvent* e) {
  KSString* chars = e->characters();
  unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
  int n = self->numberOfRows();
  if ((c != kUpArrow && c != kDownArrow) || n == 0) {
    ks::sendSuper<void>(&KSTableView::_obrt_class, self, ks::sel<"keyDown:">(), e);
    return;
  }
  int from = self->_lastRow;
  int to = from < 0 ? (c == kDownArrow ? 0 : n - 1) : c == kDownArrow ? from + 1 : from - 1;
  if (to < 0 || to >= n) return;
  std::set<int> start = selectedRows(self);
  uint32_t modifiers = e->modifierFlags() & KSShiftKeyMask;
  // Without an anchor, a Shift key starts from where it is.
  if (modifiers && self->_anchorRow < 0) self->_anchorRow = from < 0 ? to : from;
  selectByUser(self, start, to, modifiers);
  if (self->_lastRow == to) self->scrollRowToVisible(to);
  commit(self, start);
}

}  // namespace

KS_REGISTER_CATEGORY(KSTableView, Selection,
                     {
                         ks::method<allowsMultiple>("allowsMultipleSelection"),
                         ks::method<setAllowsMultiple>("setAllowsMultipleSelection:"),
                         ks::method<allowsEmpty>("allowsEmptySelection"),
                         ks::method<setAllowsEmpty>("setAllowsEmptySelection:"),
                         ks::method<allowsReordering>("allowsColumnReordering"),
                         ks::method<setAllowsReordering>("setAllowsColumnReordering:"),
                         ks::method<allowsResizing>("allowsColumnResizing"),
                         ks::method<setAllowsResizing>("setAllowsColumnResizing:"),
                         ks::method<selectRow>("selectRow:byExtendingSelection:"),
                         ks::method<deselectRow>("deselectRow:"),
                         ks::method<deselectAll>("deselectAll:"),
                         ks::method<selectAll>("selectAll:"),
                         ks::method<isRowSelected>("isRowSelected:"),
                         ks::method<selectedRow>("selectedRow"),
                         ks::method<numberOfSelectedRows>("numberOfSelectedRows"),
                         ks::method<selectedRowEnumerator>("selectedRowEnumerator"),
                         ks::method<moveColumn>("moveColumn:toColumn:"),
                         ks::method<mouseDown>("mouseDown:"),
                         ks::method<keyDown>("keyDown:"),
                     });
