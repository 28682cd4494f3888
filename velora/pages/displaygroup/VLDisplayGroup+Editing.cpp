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
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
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
  SEL question = sel<"displayGroup:shouldInsertObject:atIndex:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, object, index)) return;
  bool failed = false;
  KS_DURING
    self->_dataSource->insertObject(object);
  KS_HANDLER
    self->_presentAlertWithTitle_message(str<"Error Inserting Object">(), localException->reason());
    failed = true;
  KS_ENDHANDLER
  if (failed) return;
  KSUndoManager* undo = self->undoManager();
  undo->registerUndoWithTarget_selector_object(self, sel<"selectObjectsIdenticalTo:">(), selectedNow(self));
  undo->registerUndoWithTarget_selector_object(self, sel<"_deleteObject:">(), object);
  self->_displayedObjects->insertObject_atIndex(object, index);
  uint32_t all = self->_allObjects->count();
  self->_allObjects->insertObject_atIndex(object, index < all ? index : all);
  self->redisplay();
  self->_notify_with_with(sel<"displayGroup:didInsertObject:">(), self, object);
  self->selectObject(object);
}

id insertNewObjectAtIndex(M* self, SEL, uint32_t index) {
  if (!self->endEditing()) return nil;
  id object = self->_dataSource->createObject();
  if (!object) {
    SEL failure = sel<"displayGroup:createObjectFailedForDataSource:">();
    if (asks(self, failure)) ks::send<void>(self->_delegate, failure, self, self->_dataSource);
    else self->_presentAlertWithTitle_message(str<"">(), str<"Data source unable to provide new object.">());
    return nil;
  }
  KSArray* keys = self->_insertedObjectDefaultValues->allKeys();
  for (uint32_t i = keys->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i));
    ks::rootFace(object)->takeValue_forKeyPath(self->_insertedObjectDefaultValues->objectForKey(key), key);
  }
  self->insertObject_atIndex(object, index);
  return object;
}

BOOL deleteObject(M* self, SEL, id object) {
  SEL question = sel<"displayGroup:shouldDeleteObject:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, object)) return NO;
  // The arrays may hold the last reference.
  KSAutorelease(KSRetain(object));
  bool failed = false;
  KS_DURING
    self->_dataSource->deleteObject(object);
  KS_HANDLER
    self->_presentAlertWithTitle_message(str<"Error Deleting Object">(), localException->reason());
    failed = true;
  KS_ENDHANDLER
  if (failed) return NO;
  KSArray* selected = selectedNow(self);
  uint32_t at = self->_displayedObjects->indexOfObjectIdenticalTo(object);
  if (at == KSNotFound) at = self->_displayedObjects->count();
  KSUndoManager* undo = self->undoManager();
  undo->registerUndoWithTarget_selector_object(self, sel<"selectObjectsIdenticalTo:">(), selected);
  ks::send<void>(undo->prepareWithInvocationTarget(self), sel<"insertObject:atIndex:">(), object, at);
  self->_displayedObjects->removeObjectIdenticalTo(object);
  self->_allObjects->removeObjectIdenticalTo(object);
  self->_notify_with_with(sel<"displayGroup:didDeleteObject:">(), self, object);
  self->redisplay();
  self->selectObjectsIdenticalTo_selectFirstOnNoMatch(selected, NO);
  return YES;
}

// The objects are taken first: every deletion moves the ones after it.
BOOL deleteObjectsAtIndexes(M* self, SEL, KSArray* indexes) {
  KSArray* objects = self->_displayedObjects->objectsAtIndexes(indexes);
  BOOL all = YES;
  for (uint32_t i = objects->count(); i-- > 0;)
    if (!self->_deleteObject(objects->objectAtIndex(i))) all = NO;
  return all;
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
