// OVUndoManager, the control layer's name for the base library's undo
// manager: editing contexts make their undo manager through this class. It
// adds no state; its four operations of its own are outdated names that
// log once per process and forward to the inherited replacements.
#pragma once

#include "keelson/objects/KSUndoManager.h"

struct OVUndoManager : KSUndoManager {
  KS_CLASS_FACE(OVUndoManager)

  // Outdated: enableUndoRegistration.
  void reenableUndoRegistration() { ks::send<void>(this, ks::sel<"reenableUndoRegistration">()); }
  // Outdated: registerUndoWithTarget:selector:object:.
  void registerUndoWithTarget_selector_arg(id target, SEL selector, id argument) {
    ks::send<void>(this, ks::sel<"registerUndoWithTarget:selector:arg:">(), target, selector, argument);
  }
  // Outdated: removeAllActions.
  void forgetAll() { ks::send<void>(this, ks::sel<"forgetAll">()); }
  // Outdated: removeAllActionsWithTarget:.
  void forgetAllWithTarget(id target) { ks::send<void>(this, ks::sel<"forgetAllWithTarget:">(), target); }
};
