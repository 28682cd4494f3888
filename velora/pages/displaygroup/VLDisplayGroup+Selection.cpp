// The selection of VLDisplayGroup: ascending indexes into the displayed
// objects (every batch counted) and the objects at them, which are kept
// once asked for until the selection changes.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

using M = VLDisplayGroup;

KSArray* indexArray(uint32_t index) {
  return KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithUnsignedInt(index));
}

KSArray* selectionIndexes(M* self, SEL) { return self->_selection; }

BOOL setSelectionIndexes(M* self, SEL, KSArray* indexes) {
  return ov::setSelectionIndexesInGroup(self, self->_delegate, indexes, self->_displayedObjects, self->_selection,
                                        self->_selectedObjects);
}

KSArray* selectedObjects(M* self, SEL) {
  return ov::keptSelectedObjects(self->_displayedObjects, self->_selection, self->_selectedObjects);
}

void setSelectedObjects(M* self, SEL, KSArray* objects) {
  ov::storeSelectedObjects(objects, self->_displayedObjects, self->_selection, self->_selectedObjects);
}

id selectedObject(M* self, SEL) { return ov::firstSelectedObject(self->selectedObjects()); }

void setSelectedObject(M* self, SEL, id object) {
  if (object) self->setSelectedObjects(KSArray::class_()->arrayWithObject(object));
  else self->clearSelection();
}

int32_t selectionIndex(M* self, SEL) { return ov::firstSelectionIndex(self->_selection); }

BOOL selectObjectsIdenticalTo(M* self, SEL, KSArray* objects) {
  return self->setSelectionIndexes(self->_displayedObjects->indexesForObjectsIndenticalTo(objects));
}

BOOL selectObject(M* self, SEL, id object) {
  return self->selectObjectsIdenticalTo(object ? KSArray::class_()->arrayWithObject(object) : KSArray::class_()->array());
}

BOOL selectObjectsIdenticalToFirst(M* self, SEL, KSArray* objects, BOOL selectFirst) {
  return self->setSelectionIndexes(
      ov::reselectionIndexes(self->_displayedObjects, self->_selection, objects, selectFirst));
}

BOOL clearSelection(M* self, SEL) { return self->setSelectionIndexes(KSArray::class_()->array()); }

id selectNext(M* self, SEL) {
  uint32_t displayed = self->_displayedObjects->count();
  if (!displayed) return nil;
  int32_t first = self->_selectionIndex();
  self->setSelectionIndexes(indexArray(ov::nextSelectionIndex(displayed, first)));
  return nil;
}

id selectPrevious(M* self, SEL) {
  uint32_t displayed = self->_displayedObjects->count();
  if (!displayed) return nil;
  int32_t first = self->_selectionIndex();
  self->setSelectionIndexes(indexArray(ov::previousSelectionIndex(displayed, first)));
  return nil;
}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, Selection,
                     {
                         ks::method<selectionIndexes>("selectionIndexes"),
                         ks::method<setSelectionIndexes>("setSelectionIndexes:"),
                         ks::method<selectedObjects>("selectedObjects"),
                         ks::method<setSelectedObjects>("setSelectedObjects:"),
                         ks::method<selectedObject>("selectedObject"),
                         ks::method<setSelectedObject>("setSelectedObject:"),
                         ks::method<selectionIndex>("_selectionIndex"),
                         ks::method<selectObjectsIdenticalTo>("selectObjectsIdenticalTo:"),
                         ks::method<selectObject>("selectObject:"),
                         ks::method<selectObjectsIdenticalToFirst>("selectObjectsIdenticalTo:selectFirstOnNoMatch:"),
                         ks::method<clearSelection>("clearSelection"),
                         ks::method<selectNext>("selectNext"),
                         ks::method<selectPrevious>("selectPrevious"),
                     });
