// What the undo manager's files share: its failure raise, the stack that
// registration currently works on, its notification post, the cancel of
// its end-of-event callback and the look-up of its menu texts.
#pragma once

#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"

namespace ks::undo {

// Raises KSInternalInconsistencyException with a format whose first three
// arguments are the failing selector's name, the receiver's class name and
// its address, as the undo manager's and its stacks' failure texts read.
template <class... A>
[[noreturn]] void fail(id self, SEL cmd, const char* format, A... more) {
  ks::raise(KSInternalInconsistencyException, format, KSStringFromSelector(cmd), KSStringFromClass(self->isa),
            static_cast<const void*>(self), more...);
}

// The redo stack while an undo runs, the undo stack otherwise.
_KSUndoStack* currentStack(KSUndoManager* manager);
// An undo or a redo is running.
bool replaying(KSUndoManager* manager);
// Posts name through the default center with the manager as the object.
void post(KSUndoManager* manager, KSString* name);
// Removes the scheduled end of the per-event group from the current run loop.
void cancelEndOfEvent(KSUndoManager* manager);
// The text of key in the base library's "Undo" strings table.
KSString* localizedText(KSString* key);

}  // namespace ks::undo
