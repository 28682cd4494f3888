// OVColumnAssociation: the association that binds a table column to a key
// of its group's objects (the value aspect). It makes itself the column's
// identifier, which is how its table's association (OVTableViewAssociation)
// finds it: it answers and takes the cells' values at their rows, carries
// the editing of a cell (the group hears of the edit's start and end),
// says whether a row's cell is editable and draws its own per-row
// appearance over the table's. Connecting the first column of a table
// without a data source gives the table an association of its own.
//
//   OVColumnAssociation* c = OVColumnAssociation::class_()->alloc()->initWithObject(column);
//   c->bindAspect_displayGroup_key(str<"value">(), group, str<"name">());
//   c->establishConnection();
//   c->release();
#pragma once

#include "ovinterface/OVAssociation.h"

struct KSCell;
struct KSTableColumn;
struct KSTableView;

struct OVColumnAssociation : OVAssociation {
  KS_CLASS_FACE(OVColumnAssociation)

  unsigned int _didChange : 1;         // a cell is being edited and its value not yet saved
  unsigned int _alreadySetObject : 1;  // saveEdits wrote it: the table's following set is skipped once
  unsigned int _enabledAspectBound : 1;
  unsigned int _colorAspectBound : 1;
  unsigned int _boldAspectBound : 1;
  unsigned int _italicAspectBound : 1;
  SEL _sortingSelector;  // compareAscending: at first; null leaves the column out of sorting
  // The column's cell is one cell prepared again for every row: its own
  // text colour, the one it had before any row set one, is kept here with
  // the cell it belongs to (both retained; taken again when the column
  // comes with another cell).
  KSCell* _defaultsCell;
  id _defaultTextColor;

  KSTableColumn* tableColumn() { return reinterpret_cast<KSTableColumn*>(_object); }

  SEL sortingSelector() { return ks::send<SEL>(this, ks::sel<"sortingSelector">()); }
  // A new selector re-sorts the table's group by column order at once.
  void setSortingSelector(SEL s) { ks::send<void>(this, ks::sel<"setSortingSelector:">(), s); }
  // Writes the edited value into the edited row's object; NO when the group refused it.
  BOOL saveEdits() { return ks::send<BOOL>(this, ks::sel<"saveEdits">()); }
  BOOL isEditableAtRow(int row) { return ks::send<BOOL>(this, ks::sel<"isEditableAtRow:">(), row); }

  // ---- What the table's association passes on for this column's cells;
  // rows outside the group's displayed objects read nil and take nothing.
  id tableView_objectValueForTableColumn_row(KSTableView* t, KSTableColumn* c, int row) {
    return ks::send<id>(this, ks::sel<"tableView:objectValueForTableColumn:row:">(), t, c, row);
  }
  void tableView_setObjectValue_forTableColumn_row(KSTableView* t, id value, KSTableColumn* c, int row) {
    ks::send<void>(this, ks::sel<"tableView:setObjectValue:forTableColumn:row:">(), t, value, c, row);
  }
  BOOL tableView_shouldEditTableColumn_row(KSTableView* t, KSTableColumn* c, int row) {
    return ks::send<BOOL>(this, ks::sel<"tableView:shouldEditTableColumn:row:">(), t, c, row);
  }
  void tableView_willDisplayCell_forTableColumn_row(KSTableView* t, KSCell* cell, KSTableColumn* c, int row) {
    ks::send<void>(this, ks::sel<"tableView:willDisplayCell:forTableColumn:row:">(), t, cell, c, row);
  }
  // Sent by the table's association before any per-row setting of a row
  // when a text colour aspect (its own or this column's) is bound: the
  // cell's own text colour comes back, so that a row whose colour is nil
  // shows it and not the colour of the row drawn before.
  void restoreDefaultTextColorOfCell(KSCell* cell) {
    ks::send<void>(this, ks::sel<"restoreDefaultTextColorOfCell:">(), cell);
  }
};

namespace ov::table {
// A text field cell shows black text when editable, dark grey when not;
// any other cell is enabled or disabled.
void setCellEditable(KSCell* cell, BOOL editable);
// The cell's font made bold or not bold, then italic or not italic.
void setCellTextCharacteristics(KSCell* cell, BOOL bold, BOOL italic);
}  // namespace ov::table
