// Insertion and deletion of VLDisplayGroup, through the data source, each
// with two undo actions in the undo manager of the data source's editing
// context: one that selects the objects selected before, and one that
// takes the change back. The indexes are those of the displayed objects,
// every batch counted, as the selection's are. The steps the desktop
// group shares are in ovcontrol/OVDisplayGroupRules.h.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

using M = VLDisplayGroup;

void raiseBeyondBounds(SEL cmd, uint32_t index, uint32_t count) {
  ks::raise(KSRangeException, "*** %s:index (%d) beyond bounds (%d)", sel_getName(cmd), index, count);
}

void insertObjectAtIndex(M* self, SEL _cmd, id object, uint32_t index) {
  if (ov::insertObjectInGroup(self, _cmd, self->_delegate, self->_dataSource, self->_displayedObjects,
                              self->_allObjects, object, index))
    self->selectObject(object);
}

id insertNewObjectAtIndex(M* self, SEL, uint32_t index) {
  return ov::insertNewObjectInGroup(self, self->_delegate, self->_dataSource, self->_insertedObjectDefaultValues, index);
}

BOOL deleteObject(M* self, SEL, id object) {
  KSArray* selected =
      ov::deleteObjectInGroup(self, self->_delegate, self->_dataSource, self->_displayedObjects, self->_allObjects, object);
  if (!selected) return NO;
  ov::reselectAfterDeletion(self, selected, object);
  return YES;
}

BOOL deleteObjectsAtIndexes(M* self, SEL, KSArray* indexes) {
  return ov::deleteObjectsAtIndexes(self, self->_displayedObjects, indexes);
}

BOOL deleteSelection(M* self, SEL) {
  if (!self->endEditing()) return NO;
  return self->_deleteObjectsAtIndexes(self->selectionIndexes());
}

BOOL deleteObjectAtIndex(M* self, SEL _cmd, uint32_t index) {
  if (!self->endEditing()) return NO;
  uint32_t displayed = self->_displayedObjects->count();
  if (index >= displayed) raiseBeyondBounds(_cmd, index, displayed);
  return self->_deleteObject(self->_displayedObjects->objectAtIndex(index));
}

id insertAction(M* self, SEL) {
  int32_t first = self->_selectionIndex();
  uint32_t at = first < 0 ? self->_displayedObjects->count() : static_cast<uint32_t>(first) + 1;
  self->insertObjectAtIndex(at);
  self->displayBatchContainingSelectedObject();
  return nil;
}

id deleteAction(M* self, SEL) {
  self->deleteSelection();
  self->displayBatchContainingSelectedObject();
  return nil;
}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, Editing,
                     {
                         ks::method<insertObjectAtIndex>("insertObject:atIndex:"),
                         ks::method<insertNewObjectAtIndex>("insertObjectAtIndex:"),
                         ks::method<deleteObject>("_deleteObject:"),
                         ks::method<deleteObjectsAtIndexes>("_deleteObjectsAtIndexes:"),
                         ks::method<deleteSelection>("deleteSelection"),
                         ks::method<deleteObjectAtIndex>("deleteObjectAtIndex:"),
                     });
KS_REGISTER_CATEGORY(VLDisplayGroup, VLDisplayGroupTargetAction,
                     {ks::method<insertAction>("insert"), ks::method<deleteAction>("delete")});
