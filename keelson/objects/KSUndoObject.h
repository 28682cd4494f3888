// The entries of an undo manager's stacks: group marks and the two kinds of
// recorded action. An entry is linked into one stack at a time, next
// towards the bottom (null at the bottom) and previous towards the top (the
// top's previous is the bottom); its target is never retained.
#pragma once

#include "keelson/objects/KSObject.h"

struct _KSUndoObject : KSObject {
  KS_CLASS_FACE(_KSUndoObject)

  _KSUndoObject* next;
  _KSUndoObject* previous;
  id _target;  // not retained; nil for group marks

  _KSUndoObject* initWithTarget(id target) {
    return ks::send<_KSUndoObject*>(this, ks::sel<"initWithTarget:">(), target);
  }
  BOOL isBeginMark() { return ks::send<BOOL>(this, ks::sel<"isBeginMark">()); }
  BOOL isEndMark() { return ks::send<BOOL>(this, ks::sel<"isEndMark">()); }
  // Performs the action; the abstract entry raises.
  void invoke() { ks::send<void>(this, ks::sel<"invoke">()); }
  id target() { return ks::send<id>(this, ks::sel<"target">()); }
};

// Opens a group; carries the group's action name (an owned copy).
struct _KSUndoBeginMark : _KSUndoObject {
  KS_CLASS_FACE(_KSUndoBeginMark)

  KSString* _groupIdentifier;

  void setGroupIdentifier(KSString* name) { ks::send<void>(this, ks::sel<"setGroupIdentifier:">(), name); }
  KSString* groupIdentifier() { return ks::send<KSString*>(this, ks::sel<"groupIdentifier">()); }
};

// Closes a group.
struct _KSUndoEndMark : _KSUndoObject {
  KS_CLASS_FACE(_KSUndoEndMark)
};

// One message with one object argument, which the entry retains.
struct _KSUndoLightInvocation : _KSUndoObject {
  KS_CLASS_FACE(_KSUndoLightInvocation)

  SEL _selector;
  id _arg;

  _KSUndoLightInvocation* initWithTarget_selector_object(id target, SEL selector, id object) {
    return ks::send<_KSUndoLightInvocation*>(this, ks::sel<"initWithTarget:selector:object:">(), target, selector,
                                             object);
  }
  id _argument() { return ks::send<id>(this, ks::sel<"_argument">()); }
};

// A whole recorded message: the invocation is retained with its arguments.
struct _KSUndoInvocation : _KSUndoObject {
  KS_CLASS_FACE(_KSUndoInvocation)

  KSInvocation* _invocation;

  _KSUndoInvocation* initWithTarget_invocation(id target, KSInvocation* invocation) {
    return ks::send<_KSUndoInvocation*>(this, ks::sel<"initWithTarget:invocation:">(), target, invocation);
  }
};
