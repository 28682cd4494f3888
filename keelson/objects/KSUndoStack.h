// _KSUndoStack, one of an undo manager's two stacks: entries in a ring of
// next/previous links, read from the bottom as top-level groups (begin
// mark, actions and nested groups, end mark), of which only the topmost
// may still be open. _count counts the top-level groups, the open one
// included, and _nestingLevel the groups not yet closed; the stack owns
// one reference to each entry.
#pragma once

#include "keelson/objects/KSObject.h"

struct _KSUndoObject;
struct _KSUndoBeginMark;

struct _KSUndoStack : KSObject {
  KS_CLASS_FACE(_KSUndoStack)

  uint32_t _max;  // most top-level groups kept; 0: no limit
  uint32_t _count;
  uint32_t _nestingLevel;
  _KSUndoObject* _head;  // the top entry, or null

  // Discards the oldest top-level group.
  void _removeBottom() { ks::send<void>(this, ks::sel<"_removeBottom">()); }
  uint32_t max() { return ks::send<uint32_t>(this, ks::sel<"max">()); }
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  // Trims at once, oldest first, unless max is 0.
  void setMax(uint32_t max) { ks::send<void>(this, ks::sel<"setMax:">(), max); }
  // Takes over the caller's reference to the entry.
  void push(_KSUndoObject* entry) { ks::send<void>(this, ks::sel<"push:">(), entry); }
  // The top entry, unlinked and autoreleased; nil on an empty stack.
  _KSUndoObject* popUndoObject() { return ks::send<_KSUndoObject*>(this, ks::sel<"popUndoObject">()); }
  // The begin mark of the outermost open group, or else of the newest
  // closed top-level group; nil when there is none.
  _KSUndoBeginMark* _beginMark() { return ks::send<_KSUndoBeginMark*>(this, ks::sel<"_beginMark">()); }
  void setGroupIdentifier(KSString* name) { ks::send<void>(this, ks::sel<"setGroupIdentifier:">(), name); }
  KSString* groupIdentifier() { return ks::send<KSString*>(this, ks::sel<"groupIdentifier">()); }
  _KSUndoObject* topUndoObject() { return ks::send<_KSUndoObject*>(this, ks::sel<"topUndoObject">()); }
  void markBegin() { ks::send<void>(this, ks::sel<"markBegin">()); }
  void markEnd() { ks::send<void>(this, ks::sel<"markEnd">()); }
  // Runs the top closed top-level group, newest action first, discarding
  // its marks; answers whether an action ran.
  BOOL popAndInvoke() { return ks::send<BOOL>(this, ks::sel<"popAndInvoke">()); }
  uint32_t nestingLevel() { return ks::send<uint32_t>(this, ks::sel<"nestingLevel">()); }
  void removeAllObjects() { ks::send<void>(this, ks::sel<"removeAllObjects">()); }
  // Removes the actions of that very target; marks stay.
  void removeAllObjectsWithTarget(id target) {
    ks::send<void>(this, ks::sel<"removeAllObjectsWithTarget:">(), target);
  }
  void removeObject(_KSUndoObject* entry) { ks::send<void>(this, ks::sel<"removeObject:">(), entry); }
};
