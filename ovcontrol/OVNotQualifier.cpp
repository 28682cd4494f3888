// The methods of OVNotQualifier: the negation of the one qualifier it
// retains for its whole life.
#include "ovcontrol/OVNotQualifier.h"

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/_OVQualifierSupport.h"

namespace {

using ks::sel;

OVNotQualifier* initWithQualifier(OVNotQualifier* self, SEL, OVQualifier* qualifier) {
  self = ks::sendSuper<OVNotQualifier*>(&OVNotQualifier::_obrt_class, self, sel<"init">());
  if (self) self->_qualifier = KSRetain(qualifier);
  return self;
}

void dealloc(OVNotQualifier* self, SEL) {
  KSRelease(self->_qualifier);
  ks::sendSuper<void>(&OVNotQualifier::_obrt_class, self, sel<"dealloc">());
}

OVQualifier* qualifier(OVNotQualifier* self, SEL) { return self->_qualifier; }

KSString* description(OVNotQualifier* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"(not %@)">(), self->_qualifier->description());
}

BOOL evaluateWithObject(OVNotQualifier* self, SEL, id object) { return !self->_qualifier->evaluateWithObject(object); }

id validateKeysWithRootClassDescription(OVNotQualifier* self, SEL, id classDescription) {
  return self->_qualifier->validateKeysWithRootClassDescription(classDescription);
}

id qualifierWithBindings_requiresAllVariables(OVNotQualifier* self, SEL, KSDictionary* bindings, BOOL requiresAll) {
  OVQualifier* bound = self->_qualifier->qualifierWithBindings_requiresAllVariables(bindings, requiresAll);
  if (!bound) return nil;
  if (bound == self->_qualifier) return self;
  return ks::asClass<OVNotQualifier>(self->isa)->alloc()->initWithQualifier(bound)->autorelease();
}

void _addBindingsToDictionary(OVNotQualifier* self, SEL, KSMutableDictionary* bindings) {
  self->_qualifier->_addBindingsToDictionary(bindings);
}

void encodeWithCoder(OVNotQualifier* self, SEL, KSCoder* coder) { coder->encodeBycopyObject(self->_qualifier); }

id initWithCoder(OVNotQualifier* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVNotQualifier*>(&OVNotQualifier::_obrt_class, self, sel<"init">());
  ks::DecodedObject decoded;
  coder->decodeValueOfObrtType_at("@", &decoded.object);
  if (ov::partsReach(decoded.object, self))
    ks::raise(KSInconsistentArchiveException, "*** OVNotQualifier: a qualifier cannot negate itself");
  self->_qualifier = KSRetain(ks::as<OVQualifier>(decoded.object));
  guard.dismiss();
  return self;
}

void encodeWithKeyValueArchiver(OVNotQualifier* self, SEL, OVKeyValueArchiver* archiver) {
  archiver->encodeObject_forKey(self->_qualifier, ks::str<"qualifier">());
}

id initWithKeyValueUnarchiver(OVNotQualifier* self, SEL, OVKeyValueUnarchiver* unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVNotQualifier*>(&OVNotQualifier::_obrt_class, self, sel<"init">());
  self->_qualifier = KSRetain(ks::as<OVQualifier>(unarchiver->decodeObjectForKey(ks::str<"qualifier">())));
  guard.dismiss();
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(OVNotQualifier, OVQualifier);
KS_REGISTER_CLASS(
    OVNotQualifier,
    {ks::method<initWithQualifier>("initWithQualifier:"), ks::method<dealloc>("dealloc"),
     ks::method<qualifier>("qualifier"), ks::method<description>("description"),
     ks::method<evaluateWithObject>("evaluateWithObject:"),
     ks::method<validateKeysWithRootClassDescription>("validateKeysWithRootClassDescription:"),
     ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
     ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
     ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
     ks::method<qualifierWithBindings_requiresAllVariables>("qualifierWithBindings:requiresAllVariables:"),
     ks::method<_addBindingsToDictionary>("_addBindingsToDictionary:")},
    {}, {ks::ivar<&OVNotQualifier::_qualifier>("_qualifier")});
