// The selection of OVDisplayGroup that its objects and fetching need:
// ascending indexes into the displayed objects and the objects at them,
// kept once asked for until the selection changes.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVDisplayGroupSupport.h"

namespace {

using ks::sel;
using M = OVDisplayGroup;
using ov::displaygroup::asks;

KSArray* selectionIndexes(M* self, SEL) { return self->_selection; }

// nil reads as no indexes; an index past the displayed objects raises the
// array's range exception before anything changes.
BOOL setSelectionIndexes(M* self, SEL, KSArray* indexes) {
  if (!indexes) indexes = KSArray::class_()->array();
  ov::SelectionChange change = ov::selectionChangeTo(ov::ascendingSelectionIndexes(indexes), self->_displayedObjects,
                                                     self->_selection, self->selectedObjects());
  if (!change.objectsChanged && !change.indexesChanged) return YES;
  if (!self->endEditing()) return NO;
  SEL question = sel<"displayGroup:shouldChangeSelectionToIndexes:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, indexes)) return NO;
  ov::applySelectionChange(change, self->_selection, self->_selectedObjects);
  if (change.objectsChanged) ov::displaygroup::tell(self, sel<"displayGroupDidChangeSelectedObjects:">());
  self->_notifySelectionChanged();
  return YES;
}

KSArray* selectedObjects(M* self, SEL) {
  if (!self->_selectedObjects)
    self->_selectedObjects = self->_displayedObjects->objectsAtIndexes(self->_selection)->mutableCopy();
  return self->_selectedObjects;
}

BOOL selectObjectsIdenticalToFirst(M* self, SEL, KSArray* objects, BOOL selectFirst) {
  return self->setSelectionIndexes(
      ov::reselectionIndexes(self->_displayedObjects, self->_selection, objects, selectFirst));
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Selection,
                     {
                         ks::method<selectionIndexes>("selectionIndexes"),
                         ks::method<setSelectionIndexes>("setSelectionIndexes:"),
                         ks::method<selectedObjects>("selectedObjects"),
                         ks::method<selectObjectsIdenticalToFirst>("selectObjectsIdenticalTo:selectFirstOnNoMatch:"),
                     });
