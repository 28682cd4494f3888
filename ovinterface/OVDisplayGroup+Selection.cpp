// The selection of OVDisplayGroup that its objects and fetching need:
// ascending indexes into the displayed objects and the objects at them,
// kept once asked for until the selection changes.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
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
  KSArray* sorted = indexes->count() >= 2 ? indexes->sortedArrayUsingSelector(sel<"compare:">())
                                          : KSArray::class_()->arrayWithArray(indexes);
  KSArray* objects = self->_displayedObjects->objectsAtIndexes(sorted);
  // The very objects, not equal ones: equal dictionaries at other rows are
  // other objects to the controls.
  bool objectsChanged = !objects->isIdentical(self->selectedObjects());
  bool indexesChanged = !sorted->isEqualToArray(self->_selection);
  if (!objectsChanged && !indexesChanged) return YES;
  if (!self->endEditing()) return NO;
  SEL question = sel<"displayGroup:shouldChangeSelectionToIndexes:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, indexes)) return NO;
  if (indexesChanged) {
    KSRetain(sorted);
    KSRelease(self->_selection);
    self->_selection = sorted;
  }
  if (objectsChanged) {
    KSMutableArray* kept = objects->mutableCopy();
    KSRelease(self->_selectedObjects);
    self->_selectedObjects = kept;
    ov::displaygroup::tell(self, sel<"displayGroupDidChangeSelectedObjects:">());
  }
  self->_notifySelectionChanged();
  return YES;
}

KSArray* selectedObjects(M* self, SEL) {
  if (!self->_selectedObjects)
    self->_selectedObjects = self->_displayedObjects->objectsAtIndexes(self->_selection)->mutableCopy();
  return self->_selectedObjects;
}

BOOL selectObjectsIdenticalToFirst(M* self, SEL, KSArray* objects, BOOL selectFirst) {
  KSArray* indexes = self->_displayedObjects->indexesForObjectsIndenticalTo(objects);
  if (!indexes->count()) {
    uint32_t displayed = self->_displayedObjects->count();
    if (selectFirst && displayed)
      indexes = KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithUnsignedInt(0));
    else
      indexes = self->_selection->closestMatchingIndexesLessThan_selectFirstOnNoMatch(displayed, selectFirst);
  }
  return self->setSelectionIndexes(indexes);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Selection,
                     {
                         ks::method<selectionIndexes>("selectionIndexes"),
                         ks::method<setSelectionIndexes>("setSelectionIndexes:"),
                         ks::method<selectedObjects>("selectedObjects"),
                         ks::method<selectObjectsIdenticalToFirst>("selectObjectsIdenticalTo:selectFirstOnNoMatch:"),
                     });
