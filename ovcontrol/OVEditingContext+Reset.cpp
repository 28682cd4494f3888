// Resetting and freeing an editing context: every registered object is
// forgotten and, unless the context was told otherwise, left behind as a
// fault that raises on its next real message. After a reset the registry
// and the six change sets are empty and the undo manager holds nothing
// aimed at the context; after dealloc nothing in the process refers to it.
#include <array>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/_OVInvalidationFaultHandler.h"

namespace {

using ks::sel;

// The six change sets, for the walks that treat them alike.
std::array<KSHashTable*, 6> changeSets(OVEditingContext* self) {
  return {self->_unprocessedChanges, self->_unprocessedDeletes, self->_unprocessedInserts,
          self->_insertedObjects,    self->_deletedObjects,     self->_changedObjects};
}

void forgetEverything(OVEditingContext* self, BOOL invalidate) {
  // The array keeps every object alive while the registry lets go of it, so
  // an object freed by another's clearProperties cannot leave this walk
  // holding its address; one forgotten meanwhile is skipped. The walks read
  // the buffer the array was made from.
  ks::AutoreleasePool pool;
  uint32_t count = KSCountHashTable(self->_infoById);
  ks::ObjectBuffer registered(count);
  KSHashEnumerator walk = KSEnumerateHashTable(self->_infoById);
  uint32_t found = 0;
  while (auto* record = static_cast<_OVObjectRecord*>(KSNextHashEnumeratorItem(&walk)))
    registered[found++] = record->object;
  count = found;
  [[maybe_unused]] KSArray* alive = KSArray::class_()->arrayWithObjects_count(registered.data(), count);
  auto* faults = OVFault::class_();
  if (invalidate) {
    for (uint32_t i = count; i-- > 0;) {
      id object = registered[i];
      if (!faults->isFault(object)) ks::rootFace(object)->clearProperties();
    }
  }
  for (uint32_t i = 0; i < count; i++) {
    id object = registered[i];
    if (!ov::ec::recordOf(self, object)) continue;
    if (invalidate) {
      if (faults->isFault(object)) faults->clearFault(object);
      _OVInvalidationFaultHandler* handler = _OVInvalidationFaultHandler::class_()->new_();
      faults->makeObjectIntoFault_withHandler(object, handler);
      handler->release();
    }
    self->forgetObject(object);
  }
}

void reset(OVEditingContext* self, SEL _cmd) {
  BOOL invalidate = !ov::ec::has(self, OVEditingContext::kSkipInvalidateOnDealloc);
  ov::ec::checkAccess(self, _cmd);
  if (!self->_infoById) return;
  auto* center = OVObserverCenter::class_();
  center->suppressObserverNotification();
  try {
    forgetEverything(self, invalidate);
  } catch (...) {
    center->enableObserverNotification();
    throw;
  }
  center->enableObserverNotification();
  // Forgotten objects left in the change sets would still count as changes
  // and reach the next save; their undo actions would bring them back.
  for (KSHashTable* set : changeSets(self)) KSResetHashTable(set);
  ov::ec::insertsChanged(self);
  self->_undoManager->removeAllActionsWithTarget(self);
}

void dealloc(OVEditingContext* self, SEL _cmd) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRunLoop::class_()->currentRunLoop()->cancelPerformSelector_target_argument(
      sel<"_processEndOfEventNotification:">(), self, nil);
  self->_undoManager->removeAllActionsWithTarget(self);
  // Without a lock nothing below locks, whoever else holds it.
  KSRelease(self->_lock);
  self->_lock = nil;
  self->reset();
  KSRelease(self->_undoManager);
  self->_undoManager = nil;
  KSRelease(self->_editors);
  self->_editors = nil;
  if (ov::ec::has(self, OVEditingContext::kOwnsDelegate)) KSRelease(self->_delegate);
  self->_delegate = nil;
  if (ov::ec::has(self, OVEditingContext::kOwnsMessageHandler)) KSRelease(self->_messageHandler);
  self->_messageHandler = nil;
  // A context freed before it was initialized (an archive read into the
  // substitution context frees the one allocated for it) has no tables.
  ov::ec::forgetLastFound(self);
  for (KSHashTable* table : {self->_infoById, self->_infoByGID})
    if (table) KSFreeHashTable(table);
  self->_infoById = self->_infoByGID = nullptr;
  for (KSHashTable* set : changeSets(self))
    if (set) KSFreeHashTable(set);
  ov::ec::insertsChanged(self);
  KSRelease(self->_objectStore);
  KSRelease(self->_notificationQueue);
  ks::sendSuper<void>(&OVEditingContext::_obrt_class, self, _cmd);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, OVReset, {ks::method<reset>("reset"), ks::method<dealloc>("dealloc")});
