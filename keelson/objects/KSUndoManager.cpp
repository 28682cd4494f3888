// KSUndoManager's public operations: grouping, registration switches,
// undo and redo, removal, recording a forwarded message for a prepared
// target, action names and menu titles. The current stack is the redo
// stack while an undo runs and the undo stack otherwise; undoing and
// redoing never overlap, since redo refuses to start while an undo has its
// redo group open.
#include "keelson/objects/KSUndoManager.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSUndoManagerPrivate.h"
#include "keelson/objects/KSUndoObject.h"
#include "keelson/objects/KSUndoStack.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSUndoManagerCheckpointNotification);
KS_DEFINE_CONSTANT_STRING(KSUndoManagerDidOpenUndoGroupNotification);
KS_DEFINE_CONSTANT_STRING(KSUndoManagerWillCloseUndoGroupNotification);
KS_DEFINE_CONSTANT_STRING(KSUndoManagerWillUndoChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSUndoManagerDidUndoChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSUndoManagerWillRedoChangeNotification);
KS_DEFINE_CONSTANT_STRING(KSUndoManagerDidRedoChangeNotification);

namespace {

using ks::sel;
using ks::undo::currentStack;
using ks::undo::fail;
using ks::undo::post;
using ks::undo::replaying;
using M = KSUndoManager;

id init(M* self, SEL) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KSZone* zone = self->zone();
  self->_undoStack = _KSUndoStack::class_()->allocWithZone(zone)->init();
  self->_redoStack = _KSUndoStack::class_()->allocWithZone(zone)->init();
  self->_disabled = 0;
  self->_flags = M::kGroupsByEvent;
  self->_target = nil;
  self->setRunLoopModes(KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode));
  return self;
}

void dealloc(M* self, SEL cmd) {
  ks::undo::cancelEndOfEvent(self);
  KSRelease(self->_undoStack);
  KSRelease(self->_redoStack);
  KSRelease(self->_runLoopModes);
  ks::sendSuper<void>(&M::_obrt_class, self, cmd);
}

void beginUndoGrouping(M* self, SEL) {
  if (self->_disabled) return;
  if (!replaying(self)) self->_prepareEventGrouping();
  _KSUndoStack* stack = currentStack(self);
  if (!(self->_flags & M::kGroupsByEvent) || stack->_nestingLevel != 0) self->_postCheckpointNotification();
  stack->markBegin();
  if (!replaying(self)) post(self, KSUndoManagerDidOpenUndoGroupNotification);
}

int32_t groupingLevel(M* self, SEL) { return int32_t(currentStack(self)->_nestingLevel); }

void endUndoGrouping(M* self, SEL cmd) {
  if (self->_disabled) return;
  _KSUndoStack* stack = currentStack(self);
  self->_postCheckpointNotification();
  if (stack->_nestingLevel == 0)
    fail(self, cmd, "%@: %@ 0x%x is in invalid state, endUndoGrouping called with no matching begin\n");
  if (!replaying(self)) post(self, KSUndoManagerWillCloseUndoGroupNotification);
  stack->markEnd();
}

void disableUndoRegistration(M* self, SEL) { self->_disabled++; }

void enableUndoRegistration(M* self, SEL cmd) {
  if (self->_disabled == 0)
    fail(self, cmd,
         "%@: %@ 0x%x is in invalid state, enableUndoRegistration may only be invoked with matching call to "
         "disableUndoRegistration\n");
  self->_disabled--;
}

BOOL isUndoRegistrationEnabled(M* self, SEL) { return self->_disabled == 0; }

BOOL groupsByEvent(M* self, SEL) { return (self->_flags & M::kGroupsByEvent) != 0; }

void setGroupsByEvent(M* self, SEL, BOOL on) {
  if (on)
    self->_flags |= M::kGroupsByEvent;
  else
    self->_flags &= ~uint32_t(M::kGroupsByEvent);
}

void setLevelsOfUndo(M* self, SEL, uint32_t levels) { self->_undoStack->setMax(levels); }
uint32_t levelsOfUndo(M* self, SEL) { return self->_undoStack->max(); }

void setRunLoopModes(M* self, SEL, KSArray* modes) {
  KSArray* old = self->_runLoopModes;
  self->_runLoopModes = modes->copyWithZone(self->zone());
  KSRelease(old);
}

KSArray* runLoopModes(M* self, SEL) { return self->_runLoopModes; }

void undo(M* self, SEL cmd) {
  self->_postCheckpointNotification();
  if ((self->_flags & M::kRegisteredForCallback) && self->_undoStack->_nestingLevel == 1) {
    self->endUndoGrouping();
    self->_flags &= ~uint32_t(M::kRegisteredForCallback);
    ks::undo::cancelEndOfEvent(self);
  }
  if (self->_undoStack->_nestingLevel != 0)
    fail(self, cmd, "%@: %@ 0x%x is in invalid state, undo was called with too many nested undo groups");
  self->undoNestedGroup();
}

// One direction of replay: undo runs the undo stack's top group into a
// group on the redo stack, redo the other way round. The flag is set for
// the whole replay and cleared before a refusal raises.
struct Replay {
  uint32_t flag;
  _KSUndoStack* M::*from;
  _KSUndoStack* M::*to;
  KSString* will;
  KSString* did;
  const char* openGroupFailure;
  bool checkpointAfterActions;
};

void replay(M* self, SEL cmd, const Replay& r) {
  _KSUndoStack* from = self->*r.from;
  self->_flags |= r.flag;
  _KSUndoObject* top = from->_head;
  if (!top || !top->isEndMark()) {
    self->_flags &= ~r.flag;
    if (!top) return;
    fail(self, cmd, r.openGroupFailure);
  }
  post(self, r.will);
  self->beginUndoGrouping();
  if (self->_disabled == 0) (self->*r.to)->setGroupIdentifier(from->groupIdentifier());
  from->popAndInvoke();
  if (r.checkpointAfterActions) self->_postCheckpointNotification();
  self->endUndoGrouping();
  post(self, r.did);
  self->_flags &= ~r.flag;
}

void undoNestedGroup(M* self, SEL cmd) {
  self->_postCheckpointNotification();
  replay(self, cmd,
         {M::kUndoing, &M::_undoStack, &M::_redoStack, KSUndoManagerWillUndoChangeNotification,
          KSUndoManagerDidUndoChangeNotification,
          "%@: %@ 0x%x is in invalid state, call endUndoGrouping before calling this method\n", false});
}

void redo(M* self, SEL cmd) {
  if (!self->canRedo()) return;
  replay(self, cmd,
         {M::kRedoing, &M::_redoStack, &M::_undoStack, KSUndoManagerWillRedoChangeNotification,
          KSUndoManagerDidRedoChangeNotification,
          "%@: %@ 0x%x is in invalid state, do not invoke this method while undoing\n", true});
}

BOOL canUndo(M* self, SEL) { return self->_undoStack->_count != 0; }

BOOL canRedo(M* self, SEL) {
  self->_postCheckpointNotification();
  return self->_redoStack->_count != 0;
}

BOOL isUndoing(M* self, SEL) { return (self->_flags & M::kUndoing) != 0; }
BOOL isRedoing(M* self, SEL) { return (self->_flags & M::kRedoing) != 0; }

void removeAllActions(M* self, SEL) {
  self->_undoStack->removeAllObjects();
  self->_redoStack->removeAllObjects();
  self->_target = nil;
  self->_flags &= ~uint32_t(M::kUndoing | M::kRedoing);
  self->_disabled = 0;
  if (self->_flags & M::kRegisteredForCallback) {
    self->_flags &= ~uint32_t(M::kRegisteredForCallback);
    ks::undo::cancelEndOfEvent(self);
  }
}

void removeAllActionsWithTarget(M* self, SEL, id target) {
  self->_undoStack->removeAllObjectsWithTarget(target);
  self->_redoStack->removeAllObjectsWithTarget(target);
}

id prepareWithInvocationTarget(M* self, SEL, id target) {
  self->_target = target;
  return self;
}

KSMethodSignature* methodSignatureForSelector(M* self, SEL cmd, SEL selector) {
  KSMethodSignature* signature = ks::sendSuper<KSMethodSignature*>(&M::_obrt_class, self, cmd, selector);
  if (!signature && self->_target) signature = ks::rootFace(self->_target)->methodSignatureForSelector(selector);
  return signature;
}

void forwardInvocation(M* self, SEL cmd, KSInvocation* invocation) {
  id target = self->_target;
  if (!target)
    fail(self, cmd,
         "%@: %@ 0x%x received forwarded invocation while invocation target is nil. Call "
         "prepareWithInvocationTarget: before invoking %@",
         KSStringFromSelector(invocation->selector()));
  // Cleared before the registration, which may raise: one preparation
  // serves one message, recorded or refused.
  self->_target = nil;
  invocation->setTarget(nil);
  self->_registerUndoObject(_KSUndoInvocation::class_()->allocWithZone(self->zone())->initWithTarget_invocation(
      target, invocation));
}

void registerUndo(M* self, SEL, id target, SEL selector, id object) {
  self->_registerUndoObject(
      _KSUndoLightInvocation::class_()->allocWithZone(self->zone())->initWithTarget_selector_object(target, selector,
                                                                                                    object));
}

KSString* nameOrEmpty(KSString* name) { return name ? name : __KSEmptyString; }

KSString* undoActionName(M* self, SEL) { return nameOrEmpty(self->_undoStack->groupIdentifier()); }
KSString* redoActionName(M* self, SEL) { return nameOrEmpty(self->_redoStack->groupIdentifier()); }

void setActionName(M* self, SEL, KSString* name) { self->_setGroupIdentifier(name); }

using ks::undo::localizedText;

KSString* undoMenuTitleForUndoActionName(M*, SEL, KSString* name) {
  return KSString::class_()->stringWithFormat(localizedText(ks::str<"&Undo %@">()), name);
}

KSString* redoMenuTitleForUndoActionName(M*, SEL, KSString* name) {
  return KSString::class_()->stringWithFormat(localizedText(ks::str<"&Redo %@">()), name);
}

KSString* undoMenuItemTitle(M* self, SEL) {
  if (self->canUndo()) {
    KSString* name = self->undoActionName();
    if (!name->isEqual(__KSEmptyString)) return self->undoMenuTitleForUndoActionName(name);
  }
  return localizedText(ks::str<"&Undo">());
}

KSString* redoMenuItemTitle(M* self, SEL) {
  if (self->canRedo()) {
    KSString* name = self->redoActionName();
    if (!name->isEqual(__KSEmptyString)) return self->redoMenuTitleForUndoActionName(name);
  }
  return localizedText(ks::str<"&Redo">());
}

}  // namespace

KS_CLASS_DEFINITION(KSUndoManager, KSObject);
KS_REGISTER_CLASS(KSUndoManager,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<beginUndoGrouping>("beginUndoGrouping"),
                      ks::method<groupingLevel>("groupingLevel"),
                      ks::method<endUndoGrouping>("endUndoGrouping"),
                      ks::method<disableUndoRegistration>("disableUndoRegistration"),
                      ks::method<enableUndoRegistration>("enableUndoRegistration"),
                      ks::method<isUndoRegistrationEnabled>("isUndoRegistrationEnabled"),
                      ks::method<groupsByEvent>("groupsByEvent"),
                      ks::method<setGroupsByEvent>("setGroupsByEvent:"),
                      ks::method<setLevelsOfUndo>("setLevelsOfUndo:"),
                      ks::method<levelsOfUndo>("levelsOfUndo"),
                      ks::method<setRunLoopModes>("setRunLoopModes:"),
                      ks::method<runLoopModes>("runLoopModes"),
                      ks::method<undo>("undo"),
                      ks::method<undoNestedGroup>("undoNestedGroup"),
                      ks::method<redo>("redo"),
                      ks::method<canUndo>("canUndo"),
                      ks::method<canRedo>("canRedo"),
                      ks::method<isUndoing>("isUndoing"),
                      ks::method<isRedoing>("isRedoing"),
                      ks::method<removeAllActions>("removeAllActions"),
                      ks::method<removeAllActionsWithTarget>("removeAllActionsWithTarget:"),
                      ks::method<prepareWithInvocationTarget>("prepareWithInvocationTarget:"),
                      ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
                      ks::method<forwardInvocation>("forwardInvocation:"),
                      ks::method<registerUndo>("registerUndoWithTarget:selector:object:"),
                      ks::method<undoActionName>("undoActionName"),
                      ks::method<redoActionName>("redoActionName"),
                      ks::method<setActionName>("setActionName:"),
                      ks::method<undoMenuItemTitle>("undoMenuItemTitle"),
                      ks::method<redoMenuItemTitle>("redoMenuItemTitle"),
                      ks::method<undoMenuTitleForUndoActionName>("undoMenuTitleForUndoActionName:"),
                      ks::method<redoMenuTitleForUndoActionName>("redoMenuTitleForUndoActionName:"),
                  },
                  {},
                  {
                      ks::ivar<&M::_undoStack>("_undoStack"),
                      ks::ivar<&M::_redoStack>("_redoStack"),
                      ks::ivar<&M::_runLoopModes>("_runLoopModes"),
                      ks::ivar<&M::_disabled>("_disabled"),
                      ks::ivar<&M::_flags>("_flags"),
                      ks::ivar<&M::_target>("_target"),
                      ks::ivar<&M::_KSUndoManagerReserved1>("_KSUndoManagerReserved1"),
                      ks::ivar<&M::_KSUndoManagerReserved2>("_KSUndoManagerReserved2"),
                      ks::ivar<&M::_KSUndoManagerReserved3>("_KSUndoManagerReserved3"),
                  });
