// OVPickTextAssociation's behaviour and its description of itself (what
// the palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process). A control
// whose text is no string (or that has none) counts as empty: the group
// shows everything.
#include "ovinterface/OVPickTextAssociation.h"

#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/KSText.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using M = OVPickTextAssociation;

M* initWithObject(M* self, SEL, id object) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithObject:">(), object);
  if (self) self->_applyImmediately = YES;
  return self;
}

void establishConnection(M* self, SEL) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  id control = self->_object;
  if (ks::rootFace(control)->respondsToSelector(sel<"setDelegate:">())) {
    ks::send<void>(control, sel<"setDelegate:">(), self);
  } else {
    if (ks::rootFace(control)->respondsToSelector(sel<"setTarget:">())) ks::send<void>(control, sel<"setTarget:">(), self);
    if (ks::rootFace(control)->respondsToSelector(sel<"setAction:">()))
      ks::send<void>(control, sel<"setAction:">(), sel<"action:">());
  }
}

void breakConnection(M* self, SEL) {
  ov::association::letGoOfObject(self);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

void subjectChanged(M*, SEL) {}

// While the user types, the kit's control still holds the text of before
// (its stringValue); the text typed so far is the field editor's.
KSString* typedText(M* self) {
  id control = self->_object;
  if (!control) return str<"">();
  KSString* text = nil;
  if (KSControl* kit = ks::asIfInstance<KSControl>(control); kit && kit->currentEditor())
    text = kit->currentEditor()->string();
  else if (ks::rootFace(control)->respondsToSelector(sel<"stringValue">()))
    text = ks::asIfInstance<KSString>(ks::send<id>(control, sel<"stringValue">()));
  return text ? text : str<"">();
}

// The bound keys from the last aspect to the first, all on matchKey1's
// group, as one OR of "contains, any case".
OVQualifier* qualifierFor(M* self, KSString* text) {
  if (!text->length()) return nil;
  KSString* pattern = KSString::class_()->stringWithFormat(str<"*%@*">(), text);
  KSArray* aspects = ks::asClass<M>(self->isa)->aspects();
  KSMutableArray* parts = KSMutableArray::class_()->array();
  for (uint32_t i = aspects->count(); i-- > 0;) {
    KSString* key = self->displayGroupKeyForAspect(ks::as<KSString>(aspects->objectAtIndex(i)));
    if (!key) continue;
    parts->addObject(OVKeyValueQualifier::class_()
                         ->alloc()
                         ->initWithKey_operatorSelector_value(key, sel<"isCaseInsensitiveLike:">(), pattern)
                         ->autorelease());
  }
  if (!parts->count()) return nil;
  return ks::as<OVQualifier>(OVOrQualifier::class_()->alloc()->initWithQualifierArray(parts)->autorelease());
}

void applyQualifier(M* self, SEL) {
  OVDisplayGroup* group = self->displayGroupForAspect(ks::asClass<M>(self->isa)->primaryAspect());
  if (!group) return;
  group->setQualifier(qualifierFor(self, typedText(self)));
  group->updateDisplayedObjects();
  if (group->displayedObjects()->count() && !group->selectionIndexes()->count())
    group->setSelectionIndexes(KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithInt(0)));
}

void textDidChange(M* self, SEL, id) {
  if (self->_applyImmediately) self->applyQualifier();
}

void action(M* self, SEL, id) { self->applyQualifier(); }

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSControl::class_());
}

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"matchKey1">(), str<"matchKey2">(), str<"matchKey3">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"matchKey1">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">(), str<"delegate">()});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVPickTextAssociation, OVAssociation);
KS_REGISTER_CLASS(OVPickTextAssociation,
                  {
                      ks::method<initWithObject>("initWithObject:"),
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<applyQualifier>("applyQualifier"),
                      ks::method<textDidChange>("controlTextDidChange:"),
                      ks::method<action>("action:"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  },
                  {
                      ks::ivar<&M::_applyImmediately>("_applyImmediately"),
                  });
