// OVDisplayGroup's roles towards its data source's editing context, which
// _setUpForNewDataSource gives it: observer of the context's change and
// invalidation notices, editor and message handler.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVDisplayGroupSupport.h"
#include "ovinterface/OVInterfaceLocalization.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDisplayGroup;
using ov::displaygroup::asks;

// The displayed row of the updated objects: the row when exactly one is
// displayed, -1 for several, -2 for none.
int32_t updatedRow(M* self, KSArray* updated) {
  int32_t row = -2;
  for (uint32_t i = updated->count(); i-- > 0;) {
    uint32_t at = self->_displayedObjects->indexOfObjectIdenticalTo(updated->objectAtIndex(i));
    if (at == KSNotFound) continue;
    if (row != -2) return -1;
    row = static_cast<int32_t>(at);
  }
  return row;
}

void objectsChanged(M* self, SEL, KSNotification* notification) {
  KSDictionary* info = notification->userInfo();
  auto* deleted = ks::as<KSArray>(info->objectForKey(str<"deleted">()));
  uint32_t deletedCount = deleted ? deleted->count() : 0;
  uint32_t countBefore = self->_allObjects->count();
  ov::removeDeletedObjects(deleted, self->_allObjects, self->_displayedObjects, self->_selection,
                           self->_selectedObjects);
  BOOL wanted = YES;
  SEL question = sel<"displayGroup:shouldRedisplayForEditingContextChangeNotification:">();
  if (asks(self, question)) wanted = ks::send<BOOL>(self->_delegate, question, self, notification);
  if (!wanted) {
    if (deletedCount) self->redisplay();
    return;
  }
  // Objects of the group deleted moved the rows after them and shrank the
  // arrays: only a redisplay of all rows tells a table so, whatever the
  // updated objects are.
  if (!self->usesOptimisticRefresh() || self->_allObjects->count() != countBefore) {
    self->redisplay();
    return;
  }
  auto* updated = ks::as<KSArray>(info->objectForKey(str<"updated">()));
  uint32_t updatedCount = updated ? updated->count() : 0;
  if (updatedCount > 1 && uint64_t(updatedCount) * self->_displayedObjects->count() > 999) {
    self->redisplay();
    return;
  }
  int32_t row = updatedCount ? updatedRow(self, updated) : -2;
  if (row != -2) self->_notifyRowChanged(row);
}

void objectsInvalidated(M* self, SEL, KSNotification* notification) {
  SEL question = sel<"displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, notification)) return;
  KSRelease(self->_editingAssociation);
  self->_editingAssociation = nil;
  self->fetch();
}

BOOL editorHasChanges(M* self, SEL, id) { return self->_editingAssociation ? YES : NO; }

void willSaveChanges(M* self, SEL cmd, id) {
  if (self->endEditing()) return;
  ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x Unable to commit changes pending in the UI.",
            KSStringFromSelector(cmd), KSStringFromClass(self->getClass()), self);
}

void presentErrorMessage(M* self, SEL, id, KSString* message) {
  self->_presentAlertWithTitle_message(str<"">(), message);
}

// Asked once per object fetched from the limit on: the prompt comes at each
// multiple of the limit until "No" or "Fetch All". The message is filled
// here, so the panel finds no entry for it and shows it as it is.
BOOL shouldContinueFetching(M* self, SEL, id, uint32_t count, uint32_t limit, id) {
  if (count <= limit) self->_flags &= ~uint32_t(M::kFetchAll);
  if ((self->_flags & M::kFetchAll) || !limit || count % limit) return YES;
  KSString* message = KSString::class_()->stringWithFormat(
      _OVLocalString(str<"Fetched %u objects. More objects left to fetch. Fetch next %u objects?">()), count, limit);
  int answer = self->_presentAlertWithTitle_message_defaultButton_alternateButton_otherButton(
      str<"Fetching Objects">(), message, str<"Yes">(), str<"No">(), str<"Fetch All">());
  if (answer == 0) return NO;
  if (answer == -1) self->_flags |= M::kFetchAll;
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, EditingContext,
                     {
                         ks::method<objectsChanged>("objectsChangedInEditingContext:"),
                         ks::method<objectsInvalidated>("objectsInvalidatedInEditingContext:"),
                         ks::method<editorHasChanges>("editorHasChangesForEditingContext:"),
                         ks::method<willSaveChanges>("editingContextWillSaveChanges:"),
                         ks::method<presentErrorMessage>("editingContext:presentErrorMessage:"),
                         ks::method<shouldContinueFetching>(
                             "editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:"),
                     });
