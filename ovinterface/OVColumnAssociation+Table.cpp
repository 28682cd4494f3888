// OVColumnAssociation at work: the column's identifier while connected,
// the cells' values at their rows, the editing of a cell and the per-row
// appearance drawn after the table's. An edit is written once, by
// saveEdits when the field editor asks whether the value is valid, into
// the object at the edited row; the table's following set-value request
// for that cell is then skipped.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSFontManager.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTextFieldCell.h"
#include "platform/glasswork/KSWindow.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using M = OVColumnAssociation;
using ov::association::isInstanceOf;
using ov::association::slotFor;

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

unsigned bound(M* self, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return slot && slot->displayGroup ? 1 : 0;
}

// Whether row is one of the displayed objects of the aspect's group.
bool inRows(M* self, KSString* aspect, int row) {
  OVDisplayGroup* group = self->displayGroupForAspect(aspect);
  return group && row >= 0 && uint32_t(row) < group->displayedObjects()->count();
}

int intAtRow(M* self, KSString* aspect, int row) {
  if (!inRows(self, aspect, row)) return 0;
  id value = self->valueForAspect_atIndex(aspect, uint32_t(row));
  return answers(value, sel<"intValue">()) ? ks::send<int>(value, sel<"intValue">()) : 0;
}

// The cell's own text colour is taken the first time a cell comes: at
// connection for the column's cell, before any row was drawn, or, for a
// cell the column got later, before its first row is prepared.
void rememberDefaultsOf(M* self, KSCell* cell) {
  if (!cell || cell == self->_defaultsCell) return;
  KSRetain(cell);
  KSRelease(self->_defaultsCell);
  self->_defaultsCell = cell;
  id colour = answers(cell, sel<"textColor">()) ? ks::send<id>(cell, sel<"textColor">()) : nil;
  KSRetain(colour);
  KSRelease(self->_defaultTextColor);
  self->_defaultTextColor = colour;
}

M* initWithObject(M* self, SEL, id object) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithObject:">(), object);
  if (self) self->_sortingSelector = sel<"compareAscending:">();
  return self;
}

void dealloc(M* self, SEL) {
  KSRelease(self->_defaultsCell);
  KSRelease(self->_defaultTextColor);
  self->_defaultsCell = nullptr;
  self->_defaultTextColor = nil;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

OVDisplayGroup* displayGroup(M* self, SEL) { return self->displayGroupForAspect(str<"value">()); }

// Refused before anything changed when the object is no table column (the
// base refuses a missing one).
void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  id object = self->_object;
  if (object && !isInstanceOf(object, KSTableColumn::class_()))
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** %s -establishConnection: a %s is not a table column">(),
                                        self->isa->name, class_getName(ks::rootFace(object)->getClass()));
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  KSTableColumn* column = self->tableColumn();
  column->setIdentifier(self);
  rememberDefaultsOf(self, column->dataCell());
  OVTableViewAssociation::class_()->bindToTableView_displayGroup(column->tableView(),
                                                                self->displayGroupForAspect(str<"value">()));
  self->_enabledAspectBound = bound(self, str<"enabled">());
  self->_colorAspectBound = bound(self, str<"textColor">());
  self->_boldAspectBound = bound(self, str<"bold">());
  self->_italicAspectBound = bound(self, str<"italic">());
}

void breakConnection(M* self, SEL) {
  if (!self->_isConnected) return;
  // The registry keeps the association until the base lets go.
  KSTableColumn* column = self->tableColumn();
  if (column && column->identifier() == static_cast<id>(self)) column->setIdentifier(nil);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

id objectValue(M* self, SEL, KSTableView*, KSTableColumn*, int row) {
  return inRows(self, str<"value">(), row) ? self->valueForAspect_atIndex(str<"value">(), uint32_t(row)) : nil;
}

void setObjectValue(M* self, SEL, KSTableView*, id value, KSTableColumn*, int row) {
  bool skip = self->_alreadySetObject;
  self->_alreadySetObject = 0;
  if (skip || !inRows(self, str<"value">(), row)) return;
  self->setValue_forAspect_atIndex(value, str<"value">(), uint32_t(row));
}

BOOL isEditableAtRow(M* self, SEL, int row) {
  if (!self->_enabledAspectBound) return YES;
  return intAtRow(self, str<"enabled">(), row) != 0;
}

BOOL shouldEdit(M* self, SEL, KSTableView*, KSTableColumn*, int row) { return self->isEditableAtRow(row); }

void willDisplayCell(M* self, SEL, KSTableView*, KSCell* cell, KSTableColumn*, int row) {
  if (self->_enabledAspectBound) ov::table::setCellEditable(cell, self->isEditableAtRow(row));
  if ((self->_boldAspectBound || self->_italicAspectBound) && answers(cell, sel<"setFont:">()))
    ov::table::setCellTextCharacteristics(cell, intAtRow(self, str<"bold">(), row) != 0,
                                          intAtRow(self, str<"italic">(), row) != 0);
  if (self->_colorAspectBound && answers(cell, sel<"setTextColor:">()) && inRows(self, str<"textColor">(), row))
    if (id color = self->valueForAspect_atIndex(str<"textColor">(), uint32_t(row)))
      ks::send<void>(cell, sel<"setTextColor:">(), color);
}

// A cell without a text colour of its own (or without one to read) keeps
// whatever it has.
void restoreDefaultTextColorOfCell(M* self, SEL, KSCell* cell) {
  if (!answers(cell, sel<"setTextColor:">())) return;
  rememberDefaultsOf(self, cell);
  if (self->_defaultTextColor) ks::send<void>(cell, sel<"setTextColor:">(), self->_defaultTextColor);
}

BOOL textShouldBeginEditing(M* self, SEL, id, id) {
  if (OVDisplayGroup* group = self->displayGroupForAspect(str<"value">())) group->associationDidBeginEditing(self);
  self->_didChange = 1;
  return YES;
}

// The value goes to the object of the edited row: with several rows
// selected, the group's selected object is another one. An edit the table
// no longer holds was abandoned (aborted after a refusal): nothing is left
// to write, and the group hears that the edit is over.
BOOL saveEdits(M* self, SEL) {
  if (!self->_didChange) return YES;
  KSTableColumn* column = self->tableColumn();
  KSTableView* table = column ? column->tableView() : nil;
  int row = table ? table->editedRow() : -1;
  OVDisplayGroup* group = self->displayGroupForAspect(str<"value">());
  if (row >= 0 && inRows(self, str<"value">(), row)) {
    self->_alreadySetObject = 1;
    if (!self->setValue_forAspect_atIndex(table->objectValue(), str<"value">(), uint32_t(row))) {
      // Nothing was written: the table's set-value request, should the
      // edit end anyway, is not one to skip.
      self->_alreadySetObject = 0;
      return NO;
    }
  }
  self->_didChange = 0;
  if (group) group->associationDidEndEditing(self);
  return YES;
}

BOOL endEditing(M* self, SEL) {
  if (!self->saveEdits()) return NO;
  KSTableColumn* column = self->tableColumn();
  KSTableView* table = column ? column->tableView() : nil;
  if (KSWindow* window = table ? table->window() : nil) window->endEditingFor(nil);
  return YES;
}

BOOL isValidObject(M* self, SEL, id, id) { return self->saveEdits(); }

BOOL didFailToFormat(M* self, SEL, id, KSString* text, KSString* description) {
  return self->shouldEndEditingForAspect_invalidInput_errorDescription(str<"value">(), text, description);
}

SEL sortingSelector(M* self, SEL) { return self->_sortingSelector; }

void setSortingSelector(M* self, SEL, SEL selector) {
  if (selector == self->_sortingSelector) return;
  self->_sortingSelector = selector;
  KSTableColumn* column = self->tableColumn();
  KSTableView* table = column ? column->tableView() : nil;
  id delegate = table ? table->delegate() : nil;
  if (isInstanceOf(delegate, OVTableViewAssociation::class_()))
    ks::as<OVTableViewAssociation>(delegate)->setSortOrderingByColumnOrder();
}

}  // namespace

namespace ov::table {

void setCellEditable(KSCell* cell, BOOL editable) {
  if (!cell) return;
  static auto* const textFieldCell = KSTextFieldCell::class_();
  if (isInstanceOf(cell, textFieldCell))
    ks::as<KSTextFieldCell>(cell)->setTextColor(editable ? KSColor::class_()->blackColor()
                                                         : KSColor::class_()->darkGrayColor());
  else
    cell->setEnabled(editable);
}

void setCellTextCharacteristics(KSCell* cell, BOOL bold, BOOL italic) {
  if (!cell || !cell->font()) return;
  static KSFontManager* const fonts = KSFontManager::class_()->sharedFontManager();
  cell->setFont(fonts->convertFont_toHaveTrait(cell->font(), bold ? KSBoldFontMask : KSUnboldFontMask));
  cell->setFont(fonts->convertFont_toHaveTrait(cell->font(), italic ? KSItalicFontMask : KSUnitalicFontMask));
}

}  // namespace ov::table

KS_REGISTER_CATEGORY(OVColumnAssociation, Table,
                     {
                         ks::method<initWithObject>("initWithObject:"),
                         ks::method<dealloc>("dealloc"),
                         ks::method<displayGroup>("displayGroup"),
                         ks::method<establishConnection>("establishConnection"),
                         ks::method<breakConnection>("breakConnection"),
                         ks::method<objectValue>("tableView:objectValueForTableColumn:row:"),
                         ks::method<setObjectValue>("tableView:setObjectValue:forTableColumn:row:"),
                         ks::method<isEditableAtRow>("isEditableAtRow:"),
                         ks::method<shouldEdit>("tableView:shouldEditTableColumn:row:"),
                         ks::method<willDisplayCell>("tableView:willDisplayCell:forTableColumn:row:"),
                         ks::method<restoreDefaultTextColorOfCell>("restoreDefaultTextColorOfCell:"),
                         ks::method<textShouldBeginEditing>("control:textShouldBeginEditing:"),
                         ks::method<saveEdits>("saveEdits"),
                         ks::method<endEditing>("endEditing"),
                         ks::method<isValidObject>("control:isValidObject:"),
                         ks::method<didFailToFormat>("control:didFailToFormatString:errorDescription:"),
                         ks::method<sortingSelector>("sortingSelector"),
                         ks::method<setSortingSelector>("setSortingSelector:"),
                     });
