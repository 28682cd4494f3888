// KSTableView's cell editing. A copy of the column's data cell, holding
// the cell's value, is edited with the window's field editor in the
// cell's frame; the table is the editor's delegate and asks its own
// delegate the control questions (KSControl+Editing.cpp asks the first
// ones: control:textShouldBeginEditing: and the did-begin and did-change
// notices). Ending reads the text back through the cell's formatter (a
// refusal asks control:didFailToFormatString:errorDescription:, whose NO
// keeps the edit going), makes the value the table's objectValue, asks
// control:isValidObject: with it (NO keeps the edit going), and then
// writes it through tableView:setObjectValue:forTableColumn:row:, once.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSWindow.h"

namespace {

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

KSTableColumn* columnAt(KSTableView* self, int i) {
  return ks::as<KSTableColumn>(self->tableColumns()->objectAtIndex(static_cast<uint32_t>(i)));
}

void keep(KSTableView* self, id value) {
  KSRetain(value);
  KSRelease(self->_editedValue);
  self->_editedValue = value;
}

// Forgets the edit: the editor leaves the cell, the position is cleared.
void finish(KSTableView* self, KSText* editor) {
  KSCell* cell = self->_editingCell;
  self->_editingCell = nil;
  self->_editor = nil;
  self->_editedRow = self->_editedColumn = -1;
  if (cell) {
    cell->endEditing(editor);
    KSRelease(cell);
  }
  self->setNeedsDisplay(YES);
}

void editColumn(KSTableView* self, SEL _cmd, int column, int row, KSEvent*, BOOL) {
  int rows = self->numberOfRows(), columns = self->numberOfColumns();
  if (column < 0 || column >= columns || row < 0 || row >= rows)
    ks::raise(KSRangeException, "%s: no cell at column %d, row %d of %d × %d", sel_getName(_cmd), column, row, columns,
              rows);
  KSWindow* w = self->window();
  if (!w) return;
  if (self->_editor && !w->makeFirstResponder(self)) return;
  self->scrollRowToVisible(row);
  KSTableColumn* c = columnAt(self, column);
  KSCell* cell = ks::as<KSCell>(c->dataCell()->copy());
  SEL valueOf = ks::sel<"tableView:objectValueForTableColumn:row:">();
  cell->setObjectValue(answers(self->_dataSource, valueOf) ? ks::send<id>(self->_dataSource, valueOf, self, c, row) : nil);
  cell->setEditable(YES);
  self->_editingCell = cell;
  self->_editedRow = row;
  self->_editedColumn = column;
  if (!gw::editCell(self, cell, self->frameOfCellAtColumn_row(column, row))) finish(self, nil);
}

id selectedCell(KSTableView* self, SEL _cmd) {
  if (self->_editingCell) return self->_editingCell;
  return ks::sendSuper<id>(&KSTableView::_obrt_class, self, _cmd);
}

id objectValue(KSTableView* self, SEL _cmd) {
  if (self->_editedValue) return self->_editedValue;
  if (self->_editor) return self->_editor->string();
  return ks::sendSuper<id>(&KSTableView::_obrt_class, self, _cmd);
}

// The text read through the cell's formatter: YES with the value, else NO
// with the formatter's reason.
BOOL readBack(KSCell* cell, KSString* text, id* value, KSString** error) {
  KSFormatter* f = cell ? cell->formatter() : nil;
  if (!f) {
    *value = text;
    return YES;
  }
  *value = nil;
  return f->getObjectValue_forString_errorDescription(value, text, error);
}

BOOL textShouldEndEditing(KSTableView* self, SEL, KSText* editor) {
  if (!self->_editingCell) return YES;
  KSString* text = editor->string();
  id value = nil;
  KSString* error = nil;
  if (!readBack(self->_editingCell, text, &value, &error)) {
    SEL failed = ks::sel<"control:didFailToFormatString:errorDescription:">();
    if (!answers(self->_delegate, failed) ||
        !ks::send<BOOL>(self->_delegate, failed, self, text, error ? error : ks::str<"">())) {
      KSBeep();
      return NO;
    }
    value = text;
  }
  // What the delegate is asked about is the table's value meanwhile.
  keep(self, value ? value : static_cast<id>(ks::str<"">()));
  SEL valid = ks::sel<"control:isValidObject:">();
  if (answers(self->_delegate, valid) && !ks::send<BOOL>(self->_delegate, valid, self, self->_editedValue)) {
    keep(self, nil);
    return NO;
  }
  return YES;
}

void textDidEndEditing(KSTableView* self, SEL, KSNotification* n) {
  KSText* editor = self->_editor;
  if (!editor || !self->_editingCell) return;
  self->retain()->autorelease();
  id value = self->_editedValue;
  if (!value) {
    // Ended from outside: written only when the formatter reads the text.
    KSString* error = nil;
    id read = nil;
    if (readBack(self->_editingCell, editor->string(), &read, &error)) value = read ? read : static_cast<id>(ks::str<"">());
  }
  value = KSRetain(value);
  int row = self->_editedRow, column = self->_editedColumn;
  KSTableColumn* c = columnAt(self, column);
  SEL write = ks::sel<"tableView:setObjectValue:forTableColumn:row:">();
  if (value && answers(self->_dataSource, write)) ks::send<void>(self->_dataSource, write, self, value, c, row);
  keep(self, nil);
  KSRelease(value);
  finish(self, editor);
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      editor, ks::str<"KSFieldEditor">(), n ? n->userInfo()->objectForKey(ks::str<"KSTextMovement">()) : nil,
      ks::str<"KSTextMovement">());
  KSNotification* end =
      KSNotification::class_()->notificationWithName_object_userInfo(KSControlTextDidEndEditingNotification, self, info);
  SEL heard = ks::sel<"controlTextDidEndEditing:">();
  if (answers(self->_delegate, heard)) ks::send<void>(self->_delegate, heard, end);
  if (KSWindow* w = self->window()) w->makeFirstResponder(self);
}

BOOL abortEditing(KSTableView* self, SEL) {
  if (!self->_editor) return NO;
  KSText* editor = self->_editor;
  keep(self, nil);
  finish(self, editor);
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(KSTableView, Editing,
                     {
                         ks::method<editColumn>("editColumn:row:withEvent:select:"),
                         ks::method<selectedCell>("selectedCell"),
                         ks::method<objectValue>("objectValue"),
                         ks::method<textShouldEndEditing>("textShouldEndEditing:"),
                         ks::method<textDidEndEditing>("textDidEndEditing:"),
                         ks::method<abortEditing>("abortEditing"),
                     });
