// The category KSUndoManagerPrivate: the per-event group and its end, the
// guarded checkpoint post, registration of an entry and naming of the
// current group; and the helpers the manager's files share. The
// registeredForCallback bit is set when the per-event group opens with its
// end scheduled on the current run loop, and cleared when that end runs
// while grouping by event, or is cancelled.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSUndoManagerPrivate.h"
#include "keelson/objects/KSUndoObject.h"
#include "keelson/objects/KSUndoStack.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace ks::undo {

_KSUndoStack* currentStack(KSUndoManager* self) {
  return self->_flags & KSUndoManager::kUndoing ? self->_redoStack : self->_undoStack;
}

bool replaying(KSUndoManager* self) { return self->_flags & (KSUndoManager::kUndoing | KSUndoManager::kRedoing); }

void post(KSUndoManager* self, KSString* name) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(name, self);
}

void cancelEndOfEvent(KSUndoManager* self) {
  KSRunLoop::class_()->currentRunLoop()->cancelPerformSelector_target_argument(
      ks::sel<"_processEndOfEventNotification:">(), self, nil);
}

// Without the base library's bundle (its resources not found) the key
// itself is the text.
KSString* localizedText(KSString* key) {
  KSBundle* bundle = _KSKeelsonBundle();
  return bundle ? bundle->localizedStringForKey_value_table(key, __KSEmptyString, ks::str<"Undo">()) : key;
}

}  // namespace ks::undo

namespace {

using ks::undo::currentStack;
using M = KSUndoManager;

constexpr uint32_t endOfEventOrder = 350000;

void prepareEventGrouping(M* self, SEL) {
  if (!(self->_flags & M::kGroupsByEvent) || (self->_flags & M::kRegisteredForCallback) ||
      currentStack(self)->_nestingLevel != 0)
    return;
  self->_flags |= M::kRegisteredForCallback;
  self->beginUndoGrouping();
  KSRunLoop::class_()->currentRunLoop()->performSelector_target_argument_order_modes(
      ks::sel<"_processEndOfEventNotification:">(), self, nil, endOfEventOrder, self->_runLoopModes);
}

void processEndOfEvent(M* self, SEL, id) {
  constexpr uint32_t both = M::kGroupsByEvent | M::kRegisteredForCallback;
  if ((self->_flags & both) != both) return;
  self->_flags &= ~uint32_t(M::kRegisteredForCallback);
  self->endUndoGrouping();
}

void postCheckpoint(M* self, SEL) {
  if (self->_flags & M::kPostingCheckpointNotification) return;
  // Cleared on the way out too: an observer that raises must not silence
  // every later checkpoint.
  struct Posting {
    M* manager;
    ~Posting() { manager->_flags &= ~uint32_t(M::kPostingCheckpointNotification); }
  } posting{self};
  self->_flags |= M::kPostingCheckpointNotification;
  ks::undo::post(self, KSUndoManagerCheckpointNotification);
}

[[noreturn]] void noGroup(M* self, SEL cmd) {
  ks::undo::fail(self, cmd,
                 "%@: %@ 0x%x is in invalid state, must begin a group before registering undo\n");
}

void registerUndoObject(M* self, SEL cmd, _KSUndoObject* entry) {
  if (self->_disabled) {
    KSRelease(entry);
    return;
  }
  if (!ks::undo::replaying(self)) self->_redoStack->removeAllObjects();
  // The entry is the caller's until it is on a stack: released when refused.
  struct Held {
    _KSUndoObject* entry;
    ~Held() { KSRelease(entry); }
  } held{entry};
  self->_prepareEventGrouping();
  _KSUndoStack* stack = currentStack(self);
  if (stack->_nestingLevel == 0) noGroup(self, cmd);
  held.entry = nullptr;
  stack->push(entry);
}

void setGroupIdentifier(M* self, SEL cmd, KSString* name) {
  if (!name || self->_disabled) return;
  self->_prepareEventGrouping();
  _KSUndoStack* stack = currentStack(self);
  if (stack->_nestingLevel == 0) noGroup(self, cmd);
  stack->setGroupIdentifier(name);
}

_KSUndoStack* undoStack(M* self, SEL) { return self->_undoStack; }

}  // namespace

KS_REGISTER_CATEGORY(KSUndoManager, KSUndoManagerPrivate,
                     {
                         ks::method<prepareEventGrouping>("_prepareEventGrouping"),
                         ks::method<processEndOfEvent>("_processEndOfEventNotification:"),
                         ks::method<postCheckpoint>("_postCheckpointNotification"),
                         ks::method<registerUndoObject>("_registerUndoObject:"),
                         ks::method<setGroupIdentifier>("_setGroupIdentifier:"),
                         ks::method<undoStack>("_undoStack"),
                     });
