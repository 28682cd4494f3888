// OVEditingContext's undo support: one update action per processed object
// restoring its state at the start of the event, and a clear-state action
// per save-to-save transaction that returns the context to "no changes"
// only while its transaction number is still the current one.
#include <atomic>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVEditingContextPrivate.h"

namespace {

using ks::sel;
using ks::str;
using M = OVEditingContext;

std::atomic<bool> leaksSwitch{false};

KSUndoManager* undoManager(M* self, SEL) { return self->_undoManager; }

void setUndoManager(M* self, SEL, KSUndoManager* manager) {
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  if (self->_undoManager)
    center->removeObserver_name_object(self, KSUndoManagerCheckpointNotification, self->_undoManager);
  KSAutorelease(self->_undoManager);
  self->_undoManager = KSRetain(manager);
  self->_observeUndoManagerNotifications();
}

void observeUndoManagerNotifications(M* self, SEL) {
  if (!self->_undoManager) return;
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, sel<"_undoManagerCheckpoint:">(), KSUndoManagerCheckpointNotification, self->_undoManager);
}

void undoManagerCheckpoint(M* self, SEL, KSNotification* notification) {
  self->_processEndOfEventNotification(notification);
}

void registerUndoForModifiedObject(M* self, SEL, id object) {
  _OVObjectRecord* record = ov::ec::recordOf(self, object);
  if (!record || !record->currentEventSnapshot) return;
  KSDictionary* payload = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      object, str<"object">(), record->currentEventSnapshot, str<"snapshot">(), nil);
  self->_undoManager->registerUndoWithTarget_selector_object(self, sel<"_undoUpdate:">(), payload);
  KSRelease(record->currentEventSnapshot);
  record->currentEventSnapshot = nullptr;
  if (ov::ec::debugEditingContext()) ks::log("Record Undo for object 0x%x: %@", object, record->globalID);
}

// The object's willChange makes the restoration a change of the current
// event, so redo works the same way.
void undoUpdate(M*, SEL, KSDictionary* payload) {
  id object = payload->objectForKey(str<"object">());
  ks::rootFace(object)->updateFromSnapshot(ks::as<KSDictionary>(payload->objectForKey(str<"snapshot">())));
}

void registerClearStateWithUndoManager(M* self, SEL) {
  if (ov::ec::has(self, M::kRegisteredUndoTransactionID)) return;
  if (!ov::ec::isEmpty(self->_changedObjects) || !ov::ec::isEmpty(self->_deletedObjects) ||
      !ov::ec::isEmpty(self->_insertedObjects))
    return;
  self->_undoManager->registerUndoWithTarget_selector_object(
      self, sel<"_clearChangedThisTransaction:">(),
      KSNumber::class_()->numberWithUnsignedShort(self->_undoTransactionID));
  ov::ec::set(self, M::kRegisteredUndoTransactionID, true);
}

// A number made stale by a save since does nothing.
void clearChangedThisTransaction(M* self, SEL, KSNumber* transaction) {
  if (transaction->unsignedShortValue() != self->_undoTransactionID) return;
  self->processRecentChanges();
  KSResetHashTable(self->_changedObjects);
  self->incrementUndoTransactionID();
  KSArray* none = KSArray::class_()->array();
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObjectsAndKeys(none, OVUpdatedKey, none, OVDeletedKey,
                                                                             none, OVInsertedKey, nil);
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVObjectsChangedInEditingContextNotification, self, info);
}

void incrementUndoTransactionID(M* self, SEL) {
  self->_undoTransactionID = static_cast<uint16_t>(self->_undoTransactionID + 1);
  ov::ec::set(self, M::kRegisteredUndoTransactionID, false);
}

void setLeaksContextUponChange(Class, SEL, BOOL on) { leaksSwitch = on; }

void undo(M* self, SEL, id) { self->_undoManager->undo(); }
void redo(M* self, SEL, id) { self->_undoManager->redo(); }

}  // namespace

bool ov::ec::leaksContextUponChange() { return leaksSwitch.load(std::memory_order_relaxed); }

KS_REGISTER_CATEGORY(OVEditingContext, Undo,
                     {
                         ks::method<undoManager>("undoManager"),
                         ks::method<setUndoManager>("setUndoManager:"),
                         ks::method<observeUndoManagerNotifications>("_observeUndoManagerNotifications"),
                         ks::method<undoManagerCheckpoint>("_undoManagerCheckpoint:"),
                         ks::method<registerUndoForModifiedObject>("registerUndoForModifiedObject:"),
                         ks::method<undoUpdate>("_undoUpdate:"),
                         ks::method<registerClearStateWithUndoManager>("_registerClearStateWithUndoManager"),
                         ks::method<clearChangedThisTransaction>("_clearChangedThisTransaction:"),
                         ks::method<incrementUndoTransactionID>("incrementUndoTransactionID"),
                         ks::method<undo>("undo:"),
                         ks::method<redo>("redo:"),
                     },
                     {ks::method<setLeaksContextUponChange>("_setLeaksContextUponChange:")});
