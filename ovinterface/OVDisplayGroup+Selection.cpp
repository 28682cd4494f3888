// The selection of OVDisplayGroup: ascending indexes into the displayed
// objects and the objects at them, kept once asked for until the selection
// changes. Every change but setSelectedObjects: goes through
// setSelectionIndexes:, which ends editing and asks the delegate.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using M = OVDisplayGroup;

KSArray* selectionIndexes(M* self, SEL) { return self->_selection; }

// nil reads as no indexes; an index past the displayed objects raises the
// array's range exception before anything changes.
BOOL setSelectionIndexes(M* self, SEL, KSArray* indexes) {
  return ov::setSelectionIndexesInGroup(self, self->_delegate, indexes, self->_displayedObjects, self->_selection,
                                        self->_selectedObjects);
}

KSArray* selectedObjects(M* self, SEL) {
  return ov::keptSelectedObjects(self->_displayedObjects, self->_selection, self->_selectedObjects);
}

// Quietly: a control that shows the selection set it itself.
void setSelectedObjects(M* self, SEL, KSArray* objects) {
  ov::storeSelectedObjects(objects, self->_displayedObjects, self->_selection, self->_selectedObjects);
}

id selectedObject(M* self, SEL) { return ov::firstSelectedObject(self->selectedObjects()); }

void setSelectedObject(M* self, SEL, id object) {
  if (object) self->setSelectedObjects(KSArray::class_()->arrayWithObject(object));
  else self->clearSelection();
}

int32_t selectionIndex(M* self, SEL) { return ov::firstSelectionIndex(self->_selection); }

// Objects none of which is displayed clear the selection, and the answer
// tells the caller that what it asked for is not there.
BOOL selectObjectsIdenticalTo(M* self, SEL, KSArray* objects) {
  KSArray* indexes = self->_displayedObjects->indexesForObjectsIndenticalTo(objects);
  BOOL done = self->setSelectionIndexes(indexes);
  if (objects && objects->count() && !indexes->count()) return NO;
  return done;
}

BOOL selectObject(M* self, SEL, id object) {
  return self->selectObjectsIdenticalTo(object ? KSArray::class_()->arrayWithObject(object)
                                               : KSArray::class_()->array());
}

BOOL selectObjectsIdenticalToFirst(M* self, SEL, KSArray* objects, BOOL selectFirst) {
  return self->setSelectionIndexes(
      ov::reselectionIndexes(self->_displayedObjects, self->_selection, objects, selectFirst));
}

BOOL clearSelection(M* self, SEL) { return self->setSelectionIndexes(KSArray::class_()->array()); }

KSArray* indexArray(uint32_t index) {
  return KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithUnsignedInt(index));
}

BOOL selectNext(M* self, SEL) {
  uint32_t count = self->_displayedObjects->count();
  if (!count) return NO;
  return self->setSelectionIndexes(indexArray(ov::nextSelectionIndex(count, self->_selectionIndex())));
}

BOOL selectPrevious(M* self, SEL) {
  uint32_t count = self->_displayedObjects->count();
  if (!count) return NO;
  return self->setSelectionIndexes(indexArray(ov::previousSelectionIndex(count, self->_selectionIndex())));
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Selection,
                     {
                         ks::method<selectionIndexes>("selectionIndexes"),
                         ks::method<setSelectionIndexes>("setSelectionIndexes:"),
                         ks::method<selectedObjects>("selectedObjects"),
                         ks::method<selectObjectsIdenticalToFirst>("selectObjectsIdenticalTo:selectFirstOnNoMatch:"),
                         ks::method<setSelectedObjects>("setSelectedObjects:"),
                         ks::method<selectedObject>("selectedObject"),
                         ks::method<setSelectedObject>("setSelectedObject:"),
                         ks::method<selectionIndex>("_selectionIndex"),
                         ks::method<selectObjectsIdenticalTo>("selectObjectsIdenticalTo:"),
                         ks::method<selectObject>("selectObject:"),
                         ks::method<clearSelection>("clearSelection"),
                         ks::method<selectNext>("selectNext"),
                         ks::method<selectPrevious>("selectPrevious"),
                     });
