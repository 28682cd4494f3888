// OVActionInsertionAssociation's description of itself (what the palette
// reads to offer it for an object and to bind its aspects; the arrays are
// built once and kept for the life of the process), its enabled state and
// its action.
#include "ovinterface/OVActionInsertionAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVAssociationSupport.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVActionInsertionAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return object && ks::rootFace(object)->respondsToSelector(ks::sel<"setAction:">());
}

KSString* displayName(Class, SEL) { return str<"OVActionInsertion">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"source">(), str<"destination">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"">(), str<"1M">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"source">(); }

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

void subjectChanged(M* self, SEL) {
  id object = self->_object;
  if (!object || !ks::rootFace(object)->respondsToSelector(ks::sel<"setEnabled:">())) return;
  OVDisplayGroup* source = self->displayGroupForAspect(str<"source">());
  OVDisplayGroup* destination = self->displayGroupForAspect(str<"destination">());
  id flag = self->valueForAspect(str<"enabled">());
  bool enabled = source && source->selectedObjects()->count() > 0 && destination &&
                 destination->selectedObjects()->count() == 1 &&
                 (!flag || (ks::rootFace(flag)->respondsToSelector(ks::sel<"intValue">()) &&
                            ks::send<int>(flag, ks::sel<"intValue">()) == 1));
  ks::send<void>(object, ks::sel<"setEnabled:">(), BOOL(enabled));
}

// Without a relationship key there is nothing to add to.
void action(M* self, SEL, id) {
  OVDisplayGroup* source = self->displayGroupForAspect(str<"source">());
  OVDisplayGroup* destination = self->displayGroupForAspect(str<"destination">());
  KSArray* added = source ? KSAutorelease(KSRetain(source->selectedObjects())) : nil;
  id owner = destination ? destination->selectedObject() : nil;
  KSString* key = self->displayGroupKeyForAspect(str<"destination">());
  if (!owner || !key || !added || added->count() == 0) return;
  for (uint32_t i = 0, n = added->count(); i < n; i++)
    ks::rootFace(owner)->addObject_toBothSidesOfRelationshipWithKey(added->objectAtIndex(i), key);
}

}  // namespace

KS_CLASS_DEFINITION(OVActionInsertionAssociation, OVAssociation);
KS_REGISTER_CLASS(OVActionInsertionAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<action>("action:"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  });
