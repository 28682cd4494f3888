// OVTableViewAssociation's connection, archive, selection and sorting: it
// becomes the table's data source and delegate (in place of one made
// automatically), copies the group's changes into the table and the
// table's selection into the group, and sorts the group by the columns in
// their display order. Its own changes to the table's selection are made
// under _updating, so the table's notice of them does not come back.
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using M = OVTableViewAssociation;
using ov::association::isInstanceOf;
using ov::association::slotFor;

OVDisplayGroup* sourceGroup(M* self) { return self->displayGroupForAspect(str<"source">()); }

// A group bound, with or without a key: an aspect's binding counts from
// connection on.
unsigned bound(M* self, KSString* aspect) {
  OVAssociationBinding* slot = slotFor(self, aspect);
  return slot && slot->displayGroup ? 1 : 0;
}

void bindToTableView(Class cls, SEL, KSTableView* table, OVDisplayGroup* group) {
  if (!table || table->dataSource()) return;
  M* made = ks::as<M>(ks::asClass<M>(cls)->alloc()->initWithObject(table));
  made->bindAspect_displayGroup_key(str<"source">(), group, str<"">());
  made->_autoCreated = 1;
  made->establishConnection();
  made->release();
}

OVDisplayGroup* displayGroup(M* self, SEL) { return sourceGroup(self); }

// Refused before anything changed when the object is no table view (the
// base refuses a missing one).
void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  KSTableView* table = self->tableView();
  if (table && !isInstanceOf(table, KSTableView::class_()))
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** %s -establishConnection: a %s is not a table view">(),
                                        self->isa->name, class_getName(ks::rootFace(table)->getClass()));
  if (table) {
    id current = table->dataSource();
    if (current && current != self && isInstanceOf(current, M::class_()) && ks::as<M>(current)->_autoCreated)
      ks::as<M>(current)->breakConnection();
  }
  // The base refuses an object another association holds: the automatic
  // one has let go by now.
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  table->setDataSource(self);
  table->setDelegate(self);
  self->_enabledAspectBound = bound(self, str<"enabled">());
  self->_colorAspectBound = bound(self, str<"textColor">());
  self->_boldAspectBound = bound(self, str<"bold">());
  self->_italicAspectBound = bound(self, str<"italic">());
  if (self->_sortsByColumnOrder)
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        self, sel<"_displayGroupWillFetch:">(), OVDisplayGroupWillFetchNotification, sourceGroup(self));
  table->reloadData();
}

void breakConnection(M* self, SEL) {
  if (!self->_isConnected) return;
  KSTableView* table = self->tableView();
  if (table && table->delegate() == static_cast<id>(self)) {
    table->setDelegate(nil);
    table->setDataSource(nil);
  }
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
  uint16_t flags = self->_sortsByColumnOrder ? 1 : 0;
  coder->encodeValueOfObrtType_at("S", &flags);
}

id initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithCoder:">(), coder);
  if (!self) return self;
  ks::FreeReceiverOnRaise guard(self);
  uint16_t flags = 0;
  coder->decodeValueOfObrtType_at("S", &flags);
  self->_sortsByColumnOrder = flags & 1;
  guard.dismiss();
  return self;
}

// Whether the table shows the group's selection already: only the empty
// and the single selection are compared; more rows are always reselected.
bool tableShows(KSTableView* table, KSArray* indexes) {
  int selected = table->numberOfSelectedRows();
  if (selected == 0) return indexes->count() == 0;
  if (selected == 1)
    return indexes->count() == 1 &&
           ks::as<KSNumber>(indexes->objectAtIndex(0))->intValue() == table->selectedRow();
  return false;
}

void selectionDidChange(M* self, SEL, OVDisplayGroup* group) {
  if (self->_updating) return;
  KSTableView* table = self->tableView();
  if (!table || !group) return;
  self->_updating = 1;
  KSArray* indexes = group->selectionIndexes();
  if (!tableShows(table, indexes)) {
    uint32_t n = indexes->count();
    int rows = table->numberOfRows();
    if (n == 0) table->deselectAll(self);
    for (uint32_t i = 0; i < n; i++) {
      int row = ks::as<KSNumber>(indexes->objectAtIndex(i))->intValue();
      if (row >= 0 && row < rows) table->selectRow_byExtendingSelection(row, i > 0);
    }
    ov::table::scrollSelectionToVisible(table);
  }
  self->_updating = 0;
}

void contentsDidChange(M* self, SEL, OVDisplayGroup* group) {
  if (KSTableView* table = self->tableView()) {
    self->_updating = 1;
    table->reloadData();
    self->_updating = 0;
  }
  self->selectionDidChange(group);
}

void subjectChanged(M* self, SEL) {
  OVDisplayGroup* group = sourceGroup(self);
  if (!group) return;
  if (group->contentsChanged()) self->contentsDidChange(group);
  else if (group->selectionChanged()) self->selectionDidChange(group);
}

void tableViewSelectionDidChange(M* self, SEL, KSNotification*) {
  if (self->_updating) return;
  KSTableView* table = self->tableView();
  OVDisplayGroup* group = sourceGroup(self);
  if (!table || !group) return;
  KSArray* current = group->selectionIndexes();
  int selected = table->numberOfSelectedRows();
  if (selected == 1 && current->count() == 1 &&
      ks::as<KSNumber>(current->objectAtIndex(0))->intValue() == table->selectedRow())
    return;
  KSMutableArray* rows = KSMutableArray::class_()->array();
  if (selected == 1) {
    int row = table->selectedRow();
    if (row == -1) return;
    rows->addObject(KSNumber::class_()->numberWithInt(row));
  } else {
    KSEnumerator* e = table->selectedRowEnumerator();
    while (id row = e->nextObject()) rows->addObject(row);
  }
  self->_updating = 1;
  BOOL taken = group->setSelectionIndexes(rows);
  self->_updating = 0;
  if (!taken) self->selectionDidChange(group);
}

void setSortOrderingByColumnOrder(M* self, SEL) {
  KSTableView* table = self->tableView();
  OVDisplayGroup* group = sourceGroup(self);
  if (!table || !group) return;
  KSMutableArray* orderings = KSMutableArray::class_()->array();
  KSArray* columns = table->tableColumns();
  for (uint32_t i = 0, n = columns->count(); i < n; i++) {
    id identifier = ks::as<KSTableColumn>(columns->objectAtIndex(i))->identifier();
    if (!isInstanceOf(identifier, OVColumnAssociation::class_())) continue;
    auto* column = ks::as<OVColumnAssociation>(identifier);
    KSString* key = column->displayGroupKeyForAspect(str<"value">());
    SEL selector = column->_sortingSelector;
    if (!key || !column->displayGroupForAspect(str<"value">()) || !selector) continue;
    orderings->addObject(OVSortOrdering::class_()->sortOrderingWithKey_selector(key, selector));
  }
  group->setSortOrderings(orderings);
  group->updateDisplayedObjects();
}

BOOL sortsByColumnOrder(M* self, SEL) { return self->_sortsByColumnOrder; }

void setSortsByColumnOrder(M* self, SEL, BOOL flag) {
  if (bool(flag) == bool(self->_sortsByColumnOrder)) return;
  self->_sortsByColumnOrder = flag ? 1 : 0;
  if (self->_isConnected) {
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    if (flag)
      center->addObserver_selector_name_object(self, sel<"_displayGroupWillFetch:">(),
                                               OVDisplayGroupWillFetchNotification, sourceGroup(self));
    else
      center->removeObserver_name_object(self, OVDisplayGroupWillFetchNotification, nil);
  }
  if (flag) self->setSortOrderingByColumnOrder();
}

void tableViewColumnDidMove(M* self, SEL, KSNotification*) {
  if (self->_sortsByColumnOrder) self->setSortOrderingByColumnOrder();
}

void displayGroupWillFetch(M* self, SEL, KSNotification*) {
  if (!self->_sortsByColumnOrder || self->_didSetSortOrdering) return;
  self->_didSetSortOrdering = 1;
  self->setSortOrderingByColumnOrder();
}

}  // namespace

KS_REGISTER_CATEGORY(OVTableViewAssociation, Connection,
                     {
                         ks::method<displayGroup>("displayGroup"),
                         ks::method<establishConnection>("establishConnection"),
                         ks::method<breakConnection>("breakConnection"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<selectionDidChange>("selectionDidChange:"),
                         ks::method<contentsDidChange>("contentsDidChange:"),
                         ks::method<subjectChanged>("subjectChanged"),
                         ks::method<tableViewSelectionDidChange>("tableViewSelectionDidChange:"),
                         ks::method<setSortOrderingByColumnOrder>("setSortOrderingByColumnOrder"),
                         ks::method<sortsByColumnOrder>("sortsByColumnOrder"),
                         ks::method<setSortsByColumnOrder>("setSortsByColumnOrder:"),
                         ks::method<tableViewColumnDidMove>("tableViewColumnDidMove:"),
                         ks::method<displayGroupWillFetch>("_displayGroupWillFetch:"),
                     },
                     {
                         ks::method<bindToTableView>("bindToTableView:displayGroup:"),
                     });
