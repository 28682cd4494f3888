// OVTableViewAssociation as the table's data source and delegate: the rows
// are the source group's displayed objects; every question about a cell
// goes to the association of its column (the column's identifier), after
// the table's own per-row appearance, so that a column's settings win. A
// column whose identifier is no column association shows nothing and is
// not edited.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"

namespace {

using ks::sel;
using ks::str;
using M = OVTableViewAssociation;
using ov::association::isInstanceOf;

OVColumnAssociation* columnAssociation(KSTableColumn* column) {
  id identifier = column ? column->identifier() : nil;
  return isInstanceOf(identifier, OVColumnAssociation::class_()) ? ks::as<OVColumnAssociation>(identifier) : nullptr;
}

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

// The aspect's value for the object at row read as an integer: 0 for nil,
// for a value without intValue and for a row outside the displayed objects.
int intAtRow(OVAssociation* self, KSString* aspect, int row) {
  OVDisplayGroup* group = self->displayGroupForAspect(aspect);
  if (!group || row < 0 || uint32_t(row) >= group->displayedObjects()->count()) return 0;
  id value = self->valueForAspect_atIndex(aspect, uint32_t(row));
  return answers(value, sel<"intValue">()) ? ks::send<int>(value, sel<"intValue">()) : 0;
}

int numberOfRows(M* self, SEL, KSTableView*) {
  OVDisplayGroup* group = self->displayGroupForAspect(str<"source">());
  return group ? int(group->displayedObjects()->count()) : 0;
}

id objectValue(M*, SEL, KSTableView* table, KSTableColumn* column, int row) {
  OVColumnAssociation* c = columnAssociation(column);
  return c ? c->tableView_objectValueForTableColumn_row(table, column, row) : nil;
}

void setObjectValue(M*, SEL, KSTableView* table, id value, KSTableColumn* column, int row) {
  if (OVColumnAssociation* c = columnAssociation(column))
    c->tableView_setObjectValue_forTableColumn_row(table, value, column, row);
}

BOOL isEditableAtRow(M* self, SEL, int row) {
  if (!self->_enabledAspectBound) return YES;
  return intAtRow(self, str<"enabled">(), row) != 0;
}

// The column's cell is shared by its rows and every setting below sets a
// colour only when the row has one: with a colour aspect bound anywhere the
// cell first takes its own colour back, or a row without one would show the
// colour of the row drawn before.
void willDisplayCell(M* self, SEL, KSTableView* table, KSCell* cell, KSTableColumn* column, int row) {
  OVColumnAssociation* c = columnAssociation(column);
  if (c && (self->_colorAspectBound || c->_colorAspectBound)) c->restoreDefaultTextColorOfCell(cell);
  if (self->_enabledAspectBound) ov::table::setCellEditable(cell, self->isEditableAtRow(row));
  if (self->_colorAspectBound && answers(cell, sel<"setTextColor:">())) {
    OVDisplayGroup* group = self->displayGroupForAspect(str<"textColor">());
    if (row >= 0 && uint32_t(row) < group->displayedObjects()->count())
      if (id color = self->valueForAspect_atIndex(str<"textColor">(), uint32_t(row)))
        ks::send<void>(cell, sel<"setTextColor:">(), color);
  }
  if ((self->_boldAspectBound || self->_italicAspectBound) && answers(cell, sel<"setFont:">()))
    ov::table::setCellTextCharacteristics(cell, intAtRow(self, str<"bold">(), row) != 0,
                                          intAtRow(self, str<"italic">(), row) != 0);
  if (c) c->tableView_willDisplayCell_forTableColumn_row(table, cell, column, row);
}

BOOL shouldEdit(M* self, SEL, KSTableView* table, KSTableColumn* column, int row) {
  OVColumnAssociation* c = columnAssociation(column);
  return c && self->isEditableAtRow(row) && c->tableView_shouldEditTableColumn_row(table, column, row);
}

id editingAssociation(M* self, SEL) {
  KSTableView* table = self->tableView();
  if (!table || table->editedColumn() < 0 || table->editedRow() < 0) return nil;
  KSArray* columns = table->tableColumns();
  if (uint32_t(table->editedColumn()) >= columns->count()) return nil;
  return columnAssociation(ks::as<KSTableColumn>(columns->objectAtIndex(uint32_t(table->editedColumn()))));
}

// The field editor's questions while a cell is edited; with no column
// association editing, nothing stands in the way.
BOOL textShouldBeginEditing(M* self, SEL, id control, id editor) {
  OVColumnAssociation* c = self->editingAssociation();
  return c ? ks::send<BOOL>(c, sel<"control:textShouldBeginEditing:">(), control, editor) : YES;
}

BOOL isValidObject(M* self, SEL, id control, id value) {
  OVColumnAssociation* c = self->editingAssociation();
  return c ? ks::send<BOOL>(c, sel<"control:isValidObject:">(), control, value) : YES;
}

BOOL didFailToFormat(M* self, SEL, id control, KSString* text, KSString* description) {
  OVColumnAssociation* c = self->editingAssociation();
  return c ? ks::send<BOOL>(c, sel<"control:didFailToFormatString:errorDescription:">(), control, text, description)
           : NO;
}

}  // namespace

KS_REGISTER_CATEGORY(OVTableViewAssociation, DataSource,
                     {
                         ks::method<numberOfRows>("numberOfRowsInTableView:"),
                         ks::method<objectValue>("tableView:objectValueForTableColumn:row:"),
                         ks::method<setObjectValue>("tableView:setObjectValue:forTableColumn:row:"),
                         ks::method<isEditableAtRow>("isEditableAtRow:"),
                         ks::method<willDisplayCell>("tableView:willDisplayCell:forTableColumn:row:"),
                         ks::method<shouldEdit>("tableView:shouldEditTableColumn:row:"),
                         ks::method<editingAssociation>("editingAssociation"),
                         ks::method<textShouldBeginEditing>("control:textShouldBeginEditing:"),
                         ks::method<isValidObject>("control:isValidObject:"),
                         ks::method<didFailToFormat>("control:didFailToFormatString:errorDescription:"),
                     });
