// Insertion and deletion of OVDisplayGroup, through the data source, each
// with two undo actions in the undo manager of the data source's editing
// context: one that selects the objects selected before, and one that takes
// the change back. A data source that raises leaves the group's arrays as
// they were, with an alert. Indexes are those of the displayed objects but
// for deleteObjectAtIndex:, which counts all objects. The steps the web
// group shares are in ovcontrol/OVDisplayGroupRules.h.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using M = OVDisplayGroup;

[[noreturn]] void raiseBeyondBounds(SEL cmd, uint32_t index, uint32_t count) {
  ks::raise(KSRangeException, "*** %s:index (%d) beyond bounds (%d)", sel_getName(cmd), index, count);
}

KSDictionary* insertedObjectDefaultValues(M* self, SEL) { return self->_insertedObjectDefaultValues; }
void setInsertedObjectDefaultValues(M* self, SEL, KSDictionary* values) {
  KSDictionary* copy = values ? values->copy() : KSDictionary::class_()->alloc()->init();
  KSRelease(self->_insertedObjectDefaultValues);
  self->_insertedObjectDefaultValues = copy;
}

void insertObjectAtIndex(M* self, SEL _cmd, id object, uint32_t index) {
  if (ov::insertObjectInGroup(self, _cmd, self->_delegate, self->_dataSource, self->_displayedObjects,
                              self->_allObjects, object, index))
    self->selectObjectsIdenticalTo(KSArray::class_()->arrayWithObject(object));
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

// Deletion goes on even when a control cannot end its editing.
BOOL deleteSelection(M* self, SEL) {
  self->endEditing();
  return self->_deleteObjectsAtIndexes(self->selectionIndexes());
}

BOOL deleteObjectAtIndex(M* self, SEL _cmd, uint32_t index) {
  uint32_t count = self->_allObjects->count();
  if (index >= count) raiseBeyondBounds(_cmd, index, count);
  self->endEditing();
  return self->_deleteObject(self->_allObjects->objectAtIndex(index));
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Insertion,
                     {
                         ks::method<insertedObjectDefaultValues>("insertedObjectDefaultValues"),
                         ks::method<setInsertedObjectDefaultValues>("setInsertedObjectDefaultValues:"),
                         ks::method<insertObjectAtIndex>("insertObject:atIndex:"),
                         ks::method<insertNewObjectAtIndex>("insertObjectAtIndex:"),
                         ks::method<deleteObject>("_deleteObject:"),
                         ks::method<deleteObjectsAtIndexes>("_deleteObjectsAtIndexes:"),
                         ks::method<deleteSelection>("deleteSelection"),
                         ks::method<deleteObjectAtIndex>("deleteObjectAtIndex:"),
                     });
