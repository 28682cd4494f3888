// Insertion and deletion of VLDisplayGroup, through the data source, each
// with two undo actions in the undo manager of the data source's editing
// context: one that selects the objects selected before, and one that
// takes the change back. The indexes are those of the displayed objects,
// every batch counted, as the selection's are.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/displaygroup/VLDisplayGroupSupport.h"

namespace {

using ks::sel;
using ks::str;
using M = VLDisplayGroup;
using vl::displaygroup::asks;

void raiseBeyondBounds(SEL cmd, uint32_t index, uint32_t count) {
  ks::raise(KSRangeException, "*** %s:index (%d) beyond bounds (%d)", sel_getName(cmd), index, count);
}

// The selected objects as they are now, kept for the undo action and the
// reselection after the change.
KSArray* selectedNow(M* self) { return KSArray::class_()->arrayWithArray(self->selectedObjects()); }

void insertObjectAtIndex(M* self, SEL _cmd, id object, uint32_t index) {
  if (!self->endEditing()) return;
  uint32_t displayed = self->_displayedObjects->count();
  if (index > displayed) raiseBeyondBounds(_cmd, index, displayed);
  if (!object) ks::raise(KSInvalidArgumentException, "*** %s: no object to insert", sel_getName(_cmd));
  SEL question = sel<"displayGroup:shouldInsertObject:atIndex:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, object, index)) return;
  if (!ov::dataSourceTakes(self, self->_dataSource, sel<"insertObject:">(), object, str<"Error Inserting Object">()))
    return;
  ov::putInsertedObject(self, self->undoManager(), object, index, selectedNow(self), self->_displayedObjects,
                        self->_allObjects);
  self->redisplay();
  self->_notify_with_with(sel<"displayGroup:didInsertObject:">(), self, object);
  self->selectObject(object);
}

id insertNewObjectAtIndex(M* self, SEL, uint32_t index) {
  if (!self->endEditing()) return nil;
  id object = ov::newObjectToInsert(self, self->_delegate, self->_dataSource, self->_insertedObjectDefaultValues);
  if (!object) return nil;
  self->insertObject_atIndex(object, index);
  return object;
}

BOOL deleteObject(M* self, SEL, id object) {
  SEL question = sel<"displayGroup:shouldDeleteObject:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, object)) return NO;
  // The arrays may hold the last reference.
  KSAutorelease(KSRetain(object));
  if (!ov::dataSourceTakes(self, self->_dataSource, sel<"deleteObject:">(), object, str<"Error Deleting Object">()))
    return NO;
  KSArray* selected = selectedNow(self);
  ov::takeOutDeletedObject(self, self->undoManager(), object, selected, self->_displayedObjects, self->_allObjects);
  self->_notify_with_with(sel<"displayGroup:didDeleteObject:">(), self, object);
  self->redisplay();
  self->selectObjectsIdenticalTo_selectFirstOnNoMatch(selected, NO);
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
