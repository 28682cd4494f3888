// The methods of OVKeyValueQualifier: a key path of the evaluated object
// against a constant. The key is a private copy and the constant is
// retained; the null object stands for a nil constant, so evaluation never
// sends an operator to nil or with nil.
#include "ovcontrol/OVKeyValueQualifier.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "ovcontrol/_OVQualifierSupport.h"

namespace {

using ks::sel;

bool isVariable(id value) { return ks::rootFace(value)->isKindOfClass(OVQualifierVariable::class_()); }

OVKeyValueQualifier* initWithKey_operatorSelector_value(OVKeyValueQualifier* self, SEL, KSString* key, SEL selector,
                                                        id value) {
  self = ks::sendSuper<OVKeyValueQualifier*>(&OVKeyValueQualifier::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_key = key->copy();
  self->_selector = selector;
  self->_value = KSRetain(value ? value : OVNull::class_()->null());
  return self;
}

void dealloc(OVKeyValueQualifier* self, SEL) {
  KSRelease(self->_key);
  KSRelease(self->_value);
  ks::sendSuper<void>(&OVKeyValueQualifier::_obrt_class, self, sel<"dealloc">());
}

KSString* key(OVKeyValueQualifier* self, SEL) { return self->_key; }
id value(OVKeyValueQualifier* self, SEL) { return self->_value; }
SEL selector(OVKeyValueQualifier* self, SEL) { return self->_selector; }

KSString* description(OVKeyValueQualifier* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"(%@ %@ %@)">(), ks::rootFace(self->_key)->description(),
                                              OVQualifier::class_()->stringForOperatorSelector(self->_selector),
                                              ov::qualifierValueText(self->_value));
}

BOOL evaluateWithObject(OVKeyValueQualifier* self, SEL, id object) {
  if (isVariable(self->_value)) {
    ks::raise(OVQualifierVariableSubstitutionException,
              "Error evaluating qualifier '%@ %@ %@'. Value must be substitued for variable before evaluating.",
              self->_key, OVQualifier::class_()->stringForOperatorSelector(self->_selector),
              ks::rootFace(self->_value)->description());
  }
  // A qualifier read from an archive that named no operator has none to send.
  if (!self->_selector)
    ks::raise(KSInvalidArgumentException, "Error evaluating qualifier on '%@': it has no operator.", self->_key);
  id found = ks::rootFace(object)->valueForKeyPath(self->_key);
  if (!found) found = OVNull::class_()->null();
  // Only the low byte: the operators answer BOOL.
  return static_cast<BOOL>(
      ks::rootFace(found)->performSelectorReturningUnsigned_withObject(self->_selector, self->_value) & 0xFF);
}

id validateKeysWithRootClassDescription(OVKeyValueQualifier* self, SEL, id classDescription) {
  return ov::validateQualifierKeyPath(self->_key, classDescription);
}

id qualifierWithBindings_requiresAllVariables(OVKeyValueQualifier* self, SEL, KSDictionary* bindings,
                                              BOOL requiresAll) {
  if (!isVariable(self->_value)) return self;
  KSString* name = ks::as<OVQualifierVariable>(self->_value)->key();
  id bound = ks::rootFace(bindings)->valueForKeyPath(name);
  if (bound) {
    OVKeyValueQualifier* made = ks::send<OVKeyValueQualifier*>(ks::classAsObject(self->isa), sel<"alloc">());
    return made->initWithKey_operatorSelector_value(self->_key, self->_selector, bound)->autorelease();
  }
  if (requiresAll) {
    ks::raise(OVQualifierVariableSubstitutionException,
              " Error in variable substitution:value for variable $%@ not found", name);
  }
  return nil;
}

void _addBindingsToDictionary(OVKeyValueQualifier* self, SEL, KSMutableDictionary* bindings) {
  if (isVariable(self->_value)) bindings->setObject_forKey(self->_key, ks::as<OVQualifierVariable>(self->_value)->key());
}

void encodeWithCoder(OVKeyValueQualifier* self, SEL, KSCoder* coder) {
  KSString* name = ov::storedOperatorName(self->_selector);
  coder->encodeValuesOfObrtTypes("@@", &self->_key, &name);
  coder->encodeBycopyObject(self->_value);
}

id initWithCoder(OVKeyValueQualifier* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVKeyValueQualifier*>(&OVKeyValueQualifier::_obrt_class, self, sel<"init">());
  ks::DecodedObject name;
  coder->decodeValuesOfObrtTypes("@@", &self->_key, &name.object);
  self->_selector = ov::decodedOperator(ks::as<KSString>(name.object));
  coder->decodeValueOfObrtType_at("@", &self->_value);
  guard.dismiss();
  return self;
}

// The value follows the archiver's rules, so the null object comes back as
// itself; an archive without "value" leaves the value nil.
void encodeWithKeyValueArchiver(OVKeyValueQualifier* self, SEL, OVKeyValueArchiver* archiver) {
  archiver->encodeObject_forKey(self->_key, ks::str<"key">());
  archiver->encodeObject_forKey(ov::storedOperatorName(self->_selector), ks::str<"selectorName">());
  archiver->encodeObject_forKey(self->_value, ks::str<"value">());
}

id initWithKeyValueUnarchiver(OVKeyValueQualifier* self, SEL, OVKeyValueUnarchiver* unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVKeyValueQualifier*>(&OVKeyValueQualifier::_obrt_class, self, sel<"init">());
  self->_key = KSRetain(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::str<"key">())));
  self->_selector =
      ov::decodedOperator(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::str<"selectorName">())));
  self->_value = KSRetain(unarchiver->decodeObjectForKey(ks::str<"value">()));
  guard.dismiss();
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(OVKeyValueQualifier, OVQualifier);
KS_REGISTER_CLASS(
    OVKeyValueQualifier,
    {ks::method<initWithKey_operatorSelector_value>("initWithKey:operatorSelector:value:"),
     ks::method<dealloc>("dealloc"), ks::method<key>("key"), ks::method<value>("value"),
     ks::method<selector>("selector"), ks::method<description>("description"),
     ks::method<evaluateWithObject>("evaluateWithObject:"),
     ks::method<validateKeysWithRootClassDescription>("validateKeysWithRootClassDescription:"),
     ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
     ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
     ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
     ks::method<qualifierWithBindings_requiresAllVariables>("qualifierWithBindings:requiresAllVariables:"),
     ks::method<_addBindingsToDictionary>("_addBindingsToDictionary:")},
    {}, {ks::ivar<&OVKeyValueQualifier::_selector>("_selector"), ks::ivar<&OVKeyValueQualifier::_key>("_key"),
         ks::ivar<&OVKeyValueQualifier::_value>("_value")});
