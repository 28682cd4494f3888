// KSUndoManager: actions that take changes back, collected in nested
// groups on an undo and a redo stack, by default one top-level group per
// run-loop event, with notifications for every step. While an undo runs
// the actions it causes collect on the redo stack, at all other times on
// the undo stack. A manager belongs to one thread and takes no locks.
//
//   KSUndoManager* undo = KSUndoManager::class_()->alloc()->init();
//   undo->registerUndoWithTarget_selector_object(document, ks::sel<"setTitle:">(), oldTitle);
//   undo->setActionName(ks::str<"Title">());
//   // ... once the run loop has finished the event:
//   undo->undo();   // sends setTitle: oldTitle; what it registers can be redone
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct _KSUndoObject;
struct _KSUndoStack;

extern "C" {
extern KSString* const KSUndoManagerCheckpointNotification;
extern KSString* const KSUndoManagerDidOpenUndoGroupNotification;
extern KSString* const KSUndoManagerWillCloseUndoGroupNotification;
extern KSString* const KSUndoManagerWillUndoChangeNotification;
extern KSString* const KSUndoManagerDidUndoChangeNotification;
extern KSString* const KSUndoManagerWillRedoChangeNotification;
extern KSString* const KSUndoManagerDidRedoChangeNotification;
}

struct KSUndoManager : KSObject {
  KS_CLASS_FACE(KSUndoManager)

  enum : uint32_t {
    kUndoing = 1u << 0,
    kRedoing = 1u << 1,
    kRegisteredForCallback = 1u << 2,  // the per-event group is open and its end is scheduled
    kPostingCheckpointNotification = 1u << 3,
    kGroupsByEvent = 1u << 4,
  };

  _KSUndoStack* _undoStack;
  _KSUndoStack* _redoStack;
  KSArray* _runLoopModes;
  int32_t _disabled;  // disableUndoRegistration calls not yet matched
  uint32_t _flags;    // the bits above
  id _target;         // for the next forwarded message; not retained
  void* _KSUndoManagerReserved1;
  void* _KSUndoManagerReserved2;
  void* _KSUndoManagerReserved3;

  void beginUndoGrouping() { ks::send<void>(this, ks::sel<"beginUndoGrouping">()); }
  int32_t groupingLevel() { return ks::send<int32_t>(this, ks::sel<"groupingLevel">()); }
  void endUndoGrouping() { ks::send<void>(this, ks::sel<"endUndoGrouping">()); }
  void disableUndoRegistration() { ks::send<void>(this, ks::sel<"disableUndoRegistration">()); }
  void enableUndoRegistration() { ks::send<void>(this, ks::sel<"enableUndoRegistration">()); }
  BOOL isUndoRegistrationEnabled() { return ks::send<BOOL>(this, ks::sel<"isUndoRegistrationEnabled">()); }
  BOOL groupsByEvent() { return ks::send<BOOL>(this, ks::sel<"groupsByEvent">()); }
  void setGroupsByEvent(BOOL on) { ks::send<void>(this, ks::sel<"setGroupsByEvent:">(), on); }
  // The undo stack's limit of top-level groups; 0 means none.
  void setLevelsOfUndo(uint32_t levels) { ks::send<void>(this, ks::sel<"setLevelsOfUndo:">(), levels); }
  uint32_t levelsOfUndo() { return ks::send<uint32_t>(this, ks::sel<"levelsOfUndo">()); }
  void setRunLoopModes(KSArray* modes) { ks::send<void>(this, ks::sel<"setRunLoopModes:">(), modes); }
  KSArray* runLoopModes() { return ks::send<KSArray*>(this, ks::sel<"runLoopModes">()); }
  void undo() { ks::send<void>(this, ks::sel<"undo">()); }
  void undoNestedGroup() { ks::send<void>(this, ks::sel<"undoNestedGroup">()); }
  void redo() { ks::send<void>(this, ks::sel<"redo">()); }
  BOOL canUndo() { return ks::send<BOOL>(this, ks::sel<"canUndo">()); }
  // Posts the checkpoint notification first.
  BOOL canRedo() { return ks::send<BOOL>(this, ks::sel<"canRedo">()); }
  BOOL isUndoing() { return ks::send<BOOL>(this, ks::sel<"isUndoing">()); }
  BOOL isRedoing() { return ks::send<BOOL>(this, ks::sel<"isRedoing">()); }
  void removeAllActions() { ks::send<void>(this, ks::sel<"removeAllActions">()); }
  void removeAllActionsWithTarget(id target) {
    ks::send<void>(this, ks::sel<"removeAllActionsWithTarget:">(), target);
  }
  // The next message sent to the answer that the manager does not
  // implement is recorded for target.
  id prepareWithInvocationTarget(id target) {
    return ks::send<id>(this, ks::sel<"prepareWithInvocationTarget:">(), target);
  }
  void registerUndoWithTarget_selector_object(id target, SEL selector, id object) {
    ks::send<void>(this, ks::sel<"registerUndoWithTarget:selector:object:">(), target, selector, object);
  }
  KSString* undoActionName() { return ks::send<KSString*>(this, ks::sel<"undoActionName">()); }
  KSString* redoActionName() { return ks::send<KSString*>(this, ks::sel<"redoActionName">()); }
  void setActionName(KSString* name) { ks::send<void>(this, ks::sel<"setActionName:">(), name); }
  KSString* undoMenuItemTitle() { return ks::send<KSString*>(this, ks::sel<"undoMenuItemTitle">()); }
  KSString* redoMenuItemTitle() { return ks::send<KSString*>(this, ks::sel<"redoMenuItemTitle">()); }
  KSString* undoMenuTitleForUndoActionName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"undoMenuTitleForUndoActionName:">(), name);
  }
  KSString* redoMenuTitleForUndoActionName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"redoMenuTitleForUndoActionName:">(), name);
  }

  // ---- The category KSUndoManagerPrivate (KSUndoManager+Private.cpp).
  // Opens the per-event group and schedules its end, when grouping by event.
  void _prepareEventGrouping() { ks::send<void>(this, ks::sel<"_prepareEventGrouping">()); }
  void _processEndOfEventNotification(id ignored) {
    ks::send<void>(this, ks::sel<"_processEndOfEventNotification:">(), ignored);
  }
  void _postCheckpointNotification() { ks::send<void>(this, ks::sel<"_postCheckpointNotification">()); }
  // Takes over the caller's reference to the entry.
  void _registerUndoObject(_KSUndoObject* entry) { ks::send<void>(this, ks::sel<"_registerUndoObject:">(), entry); }
  void _setGroupIdentifier(KSString* name) { ks::send<void>(this, ks::sel<"_setGroupIdentifier:">(), name); }
  // Named with a trailing underscore: the instance variable has the selector's name.
  _KSUndoStack* _undoStack_() { return ks::send<_KSUndoStack*>(this, ks::sel<"_undoStack">()); }
};
