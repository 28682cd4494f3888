// OVUndoManager: the undo manager of the base library under the control
// layer's name, with four outdated operations. Each has its own once-flag,
// so each logs one line per process however often it is sent.
#include "ovcontrol/OVUndoManager.h"

#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVOutdated.h"

namespace {

bool reenableLogged = false;
bool registerLogged = false;
bool forgetAllLogged = false;
bool forgetTargetLogged = false;

void reenableUndoRegistration(OVUndoManager* self, SEL _cmd) {
  _OVLogOutdatedOnce(&reenableLogged, self->isa, _cmd,
                     ks::str<"OVUndoManager is now obsolete. Convert your code to use [KSUndoManager "
                             "enableUndoRegistration] instead.">());
  self->enableUndoRegistration();
}

void registerUndoWithTargetSelectorArg(OVUndoManager* self, SEL _cmd, id target, SEL selector, id argument) {
  _OVLogOutdatedOnce(&registerLogged, self->isa, _cmd,
                     ks::str<"OVUndoManager is now obsolete. Convert your code to use [KSUndoManager "
                             "registerUndoWithTarget:selector:object:] instead.">());
  self->registerUndoWithTarget_selector_object(target, selector, argument);
}

void forgetAll(OVUndoManager* self, SEL _cmd) {
  _OVLogOutdatedOnce(&forgetAllLogged, self->isa, _cmd,
                     ks::str<"OVUndoManager is now obsolete. Convert your code to use [KSUndoManager "
                             "removeAllActions] instead.">());
  self->removeAllActions();
}

void forgetAllWithTarget(OVUndoManager* self, SEL _cmd, id target) {
  _OVLogOutdatedOnce(&forgetTargetLogged, self->isa, _cmd,
                     ks::str<"OVUndoManager is now obsolete. Convert your code to use [KSUndoManager "
                             "removeAllActionsWithTarget:] instead.">());
  self->removeAllActionsWithTarget(target);
}

}  // namespace

KS_CLASS_DEFINITION(OVUndoManager, KSUndoManager);
KS_REGISTER_CLASS(OVUndoManager,
                  {ks::method<reenableUndoRegistration>("reenableUndoRegistration"),
                   ks::method<registerUndoWithTargetSelectorArg>("registerUndoWithTarget:selector:arg:"),
                   ks::method<forgetAll>("forgetAll"), ks::method<forgetAllWithTarget>("forgetAllWithTarget:")});
