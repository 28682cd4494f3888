// OVActionAssociation's description of itself (what the palette reads to
// offer it for an object and to bind its aspects; the arrays are built once
// and kept for the life of the process), its enabled state and its action.
#include "ovinterface/OVActionAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSControl.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVActionAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSControl::class_()) || isInstanceOf(object, KSActionCell::class_());
}

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"action">(), str<"argument">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A1M">(), str<"">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"action">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

void breakConnection(M* self, SEL) {
  ov::association::letGoOfObject(self);
  ks::sendSuper<void>(&M::_obrt_class, self, ks::sel<"breakConnection">());
}

void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, ks::sel<"establishConnection">());
  ov::association::becomeTargetOfObject(self, ks::sel<"action:">());
}

OVDisplayGroup* actionDisplayGroup(M* self, SEL) { return self->displayGroupForAspect(str<"action">()); }

BOOL enabled(M* self, SEL) {
  OVDisplayGroup* actions = self->actionDisplayGroup();
  if (!actions || actions->selectedObjects()->count() == 0) return NO;
  OVDisplayGroup* arguments = self->displayGroupForAspect(str<"argument">());
  if (arguments && !arguments->selectedObject()) return NO;
  id flag = self->valueForAspect(str<"enabled">());
  // A value that is no number (nor reads as one) is not 1.
  return !flag || (ks::rootFace(flag)->respondsToSelector(ks::sel<"intValue">()) &&
                   ks::send<int>(flag, ks::sel<"intValue">()) == 1);
}

void subjectChanged(M* self, SEL) {
  id object = self->_object;
  if (object && ks::rootFace(object)->respondsToSelector(ks::sel<"setEnabled:">()))
    ks::send<void>(object, ks::sel<"setEnabled:">(), self->enabled());
}

// How a method takes what the action sends: nothing, one object, or
// neither (sending it would hand it garbage in place of its arguments).
enum class Takes { nothing, oneObject, other };

Takes whatMethodTakes(id object, SEL action) {
  KSMethodSignature* signature = ks::rootFace(object)->methodSignatureForSelector(action);
  if (!signature) return Takes::other;
  uint32_t count = signature->numberOfArguments();
  if (count == 2) return Takes::nothing;
  if (count == 3 && signature->getArgumentTypeAtIndex(2)[0] == '@') return Takes::oneObject;
  return Takes::other;
}

void action(M* self, SEL cmd, id) {
  OVDisplayGroup* actions = self->actionDisplayGroup();
  // Kept: a method sent may change the selection, freeing the group's array.
  KSArray* selected = actions ? KSAutorelease(KSRetain(actions->selectedObjects())) : nil;
  KSString* key = self->displayGroupKeyForAspect(str<"action">());
  SEL message = KSSelectorFromString(key);
  OVDisplayGroup* arguments = self->displayGroupForAspect(str<"argument">());
  id argument = arguments ? arguments->selectedObject() : nil;
  if (!message) {
    KSLog(str<"%@: cannot find selector for action key '%@'">(), _KSMethodExceptionProem(self, cmd), key);
    return;
  }
  for (uint32_t i = 0, n = selected ? selected->count() : 0; i < n; i++) {
    id object = selected->objectAtIndex(i);
    if (!ks::rootFace(object)->respondsToSelector(message)) {
      KSLog(str<"%@: class '%@' does not respond to selector for action key '%s'">(),
            _KSMethodExceptionProem(self, cmd), KSStringFromClass(ks::rootFace(object)->getClass()),
            sel_getName(message));
      continue;
    }
    switch (whatMethodTakes(object, message)) {
      case Takes::nothing:
        ks::rootFace(object)->performSelector(message);
        break;
      case Takes::oneObject:
        if (arguments) {
          ks::rootFace(object)->performSelector_withObject(message, argument);
          break;
        }
        KSLog(str<"%@: class '%@' takes an argument for action key '%s' and no argument aspect is bound">(),
              _KSMethodExceptionProem(self, cmd), KSStringFromClass(ks::rootFace(object)->getClass()),
              sel_getName(message));
        break;
      case Takes::other:
        KSLog(str<"%@: class '%@' takes other than no argument or one object for action key '%s'">(),
              _KSMethodExceptionProem(self, cmd), KSStringFromClass(ks::rootFace(object)->getClass()),
              sel_getName(message));
        break;
    }
  }
}

}  // namespace

KS_CLASS_DEFINITION(OVActionAssociation, OVAssociation);
KS_REGISTER_CLASS(OVActionAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<actionDisplayGroup>("actionDisplayGroup"),
                      ks::method<enabled>("enabled"),
                      ks::method<action>("action:"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  });
