// OVTableViewAssociation: the association that serves a table view as its
// data source and delegate. It shows the displayed objects of the group
// bound to its source aspect, a row each, and asks each column's
// association (the column's identifier, OVColumnAssociation) for the
// cells; it keeps the table's selection and the group's in step, draws
// per-row text colours, fonts and enabled states from its aspects, and,
// when asked, sorts the group by the order of the columns. A table whose
// columns are bound without one gets one made for it
// (+bindToTableView:displayGroup:), which a developer's own association
// replaces when it connects. All of it runs on the main thread.
//
//   OVTableViewAssociation* t = OVTableViewAssociation::class_()->alloc()->initWithObject(table);
//   t->bindAspect_displayGroup_key(str<"source">(), group, str<"">());
//   t->setSortsByColumnOrder(YES);
//   t->establishConnection();
//   t->release();
#pragma once

#include "ovinterface/OVAssociation.h"

struct KSCell;
struct KSFormatter;
struct KSNotification;
struct KSTableColumn;
struct KSTableView;
struct OVColumnAssociation;

struct OVTableViewAssociation : OVAssociation {
  template <class Self>
  struct Meta : OVAssociation::Meta<Self> {
    // Gives a table without a data source an association of its own on
    // group, marked as made automatically; the table keeps it (through the
    // per-object registry).
    void bindToTableView_displayGroup(KSTableView* table, OVDisplayGroup* group) {
      ks::send<void>(this, ks::sel<"bindToTableView:displayGroup:">(), table, group);
    }
  };
  KS_CLASS_FACE(OVTableViewAssociation)

  // Set while the association changes the table's selection or reloads it:
  // the table's own selection notice is then not the user's.
  unsigned int _updating : 1;
  unsigned int _enabledAspectBound : 1;
  unsigned int _colorAspectBound : 1;
  unsigned int _boldAspectBound : 1;
  unsigned int _italicAspectBound : 1;
  unsigned int _sortsByColumnOrder : 1;
  unsigned int _didSetSortOrdering : 1;  // sorted once before the first fetch; never cleared
  unsigned int _autoCreated : 1;

  KSTableView* tableView() { return reinterpret_cast<KSTableView*>(_object); }

  BOOL sortsByColumnOrder() { return ks::send<BOOL>(this, ks::sel<"sortsByColumnOrder">()); }
  // Switching it on sorts at once.
  void setSortsByColumnOrder(BOOL flag) { ks::send<void>(this, ks::sel<"setSortsByColumnOrder:">(), flag); }
  // Sorts the group now, by the bound columns in their display order.
  void setSortOrderingByColumnOrder() { ks::send<void>(this, ks::sel<"setSortOrderingByColumnOrder">()); }
  void _displayGroupWillFetch(KSNotification* n) { ks::send<void>(this, ks::sel<"_displayGroupWillFetch:">(), n); }

  void selectionDidChange(OVDisplayGroup* group) { ks::send<void>(this, ks::sel<"selectionDidChange:">(), group); }
  void contentsDidChange(OVDisplayGroup* group) { ks::send<void>(this, ks::sel<"contentsDidChange:">(), group); }
  void tableViewSelectionDidChange(KSNotification* n) {
    ks::send<void>(this, ks::sel<"tableViewSelectionDidChange:">(), n);
  }
  void tableViewColumnDidMove(KSNotification* n) { ks::send<void>(this, ks::sel<"tableViewColumnDidMove:">(), n); }

  // The column association whose cell is being edited, or nil.
  OVColumnAssociation* editingAssociation() {
    return ks::send<OVColumnAssociation*>(this, ks::sel<"editingAssociation">());
  }
  BOOL isEditableAtRow(int row) { return ks::send<BOOL>(this, ks::sel<"isEditableAtRow:">(), row); }

  // ---- The table's data source.
  int numberOfRowsInTableView(KSTableView* t) { return ks::send<int>(this, ks::sel<"numberOfRowsInTableView:">(), t); }
  id tableView_objectValueForTableColumn_row(KSTableView* t, KSTableColumn* c, int row) {
    return ks::send<id>(this, ks::sel<"tableView:objectValueForTableColumn:row:">(), t, c, row);
  }
  void tableView_setObjectValue_forTableColumn_row(KSTableView* t, id value, KSTableColumn* c, int row) {
    ks::send<void>(this, ks::sel<"tableView:setObjectValue:forTableColumn:row:">(), t, value, c, row);
  }
  // ---- The table's delegate.
  void tableView_willDisplayCell_forTableColumn_row(KSTableView* t, KSCell* cell, KSTableColumn* c, int row) {
    ks::send<void>(this, ks::sel<"tableView:willDisplayCell:forTableColumn:row:">(), t, cell, c, row);
  }
  BOOL tableView_shouldEditTableColumn_row(KSTableView* t, KSTableColumn* c, int row) {
    return ks::send<BOOL>(this, ks::sel<"tableView:shouldEditTableColumn:row:">(), t, c, row);
  }
};

// The table view's operations that keep the selection in sight.
namespace ov::table {
// Whether a selected row lies in the visible rows.
BOOL isSelectionVisible(KSTableView* table);
// Scrolls the selected row into view when a row is selected and none is visible.
void scrollSelectionToVisible(KSTableView* table);
}  // namespace ov::table
