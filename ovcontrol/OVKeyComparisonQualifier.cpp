// The methods of OVKeyComparisonQualifier: two key paths of the same object
// compared by an operator. Both keys are private copies. A nil left value
// answers NO whatever the operator; a nil right value reaches the operator
// as nil.
#include "ovcontrol/OVKeyComparisonQualifier.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/_OVQualifierSupport.h"

namespace {

using ks::sel;

OVKeyComparisonQualifier* initWithLeftKey_operatorSelector_rightKey(OVKeyComparisonQualifier* self, SEL,
                                                                    KSString* left, SEL selector, KSString* right) {
  self = ks::sendSuper<OVKeyComparisonQualifier*>(&OVKeyComparisonQualifier::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_leftKey = left->copy();
  self->_selector = selector;
  self->_rightKey = right->copy();
  return self;
}

void dealloc(OVKeyComparisonQualifier* self, SEL) {
  KSRelease(self->_leftKey);
  KSRelease(self->_rightKey);
  ks::sendSuper<void>(&OVKeyComparisonQualifier::_obrt_class, self, sel<"dealloc">());
}

KSString* leftKey(OVKeyComparisonQualifier* self, SEL) { return self->_leftKey; }
KSString* rightKey(OVKeyComparisonQualifier* self, SEL) { return self->_rightKey; }
SEL selector(OVKeyComparisonQualifier* self, SEL) { return self->_selector; }

KSString* description(OVKeyComparisonQualifier* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"(%@ %@ %@)">(), self->_leftKey,
                                              OVQualifier::class_()->stringForOperatorSelector(self->_selector),
                                              self->_rightKey);
}

BOOL evaluateWithObject(OVKeyComparisonQualifier* self, SEL, id object) {
  // A qualifier read from an archive that named no operator has none to send.
  if (!self->_selector)
    ks::raise(KSInvalidArgumentException, "Error evaluating qualifier on '%@': it has no operator.", self->_leftKey);
  KSObject* target = ks::rootFace(object);
  id left = target->valueForKeyPath(self->_leftKey);
  if (!left) return NO;
  id right = target->valueForKeyPath(self->_rightKey);
  // Only the low byte: the operators answer BOOL.
  return static_cast<BOOL>(ks::rootFace(left)->performSelectorReturningUnsigned_withObject(self->_selector, right) &
                           0xFF);
}

id validateKeysWithRootClassDescription(OVKeyComparisonQualifier* self, SEL, id classDescription) {
  id problem = ov::validateQualifierKeyPath(self->_leftKey, classDescription);
  return problem ? problem : ov::validateQualifierKeyPath(self->_rightKey, classDescription);
}

id qualifierWithBindings_requiresAllVariables(OVKeyComparisonQualifier* self, SEL, id, BOOL) { return self; }
void _addBindingsToDictionary(OVKeyComparisonQualifier*, SEL, id) {}

void encodeWithCoder(OVKeyComparisonQualifier* self, SEL, KSCoder* coder) {
  KSString* name = ov::storedOperatorName(self->_selector);
  coder->encodeValuesOfObrtTypes("@@@", &self->_leftKey, &name, &self->_rightKey);
}

id initWithCoder(OVKeyComparisonQualifier* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVKeyComparisonQualifier*>(&OVKeyComparisonQualifier::_obrt_class, self, sel<"init">());
  ks::DecodedObject name;
  coder->decodeValuesOfObrtTypes("@@@", &self->_leftKey, &name.object, &self->_rightKey);
  self->_selector = ov::decodedOperator(ks::as<KSString>(name.object));
  guard.dismiss();
  return self;
}

void encodeWithKeyValueArchiver(OVKeyComparisonQualifier* self, SEL, OVKeyValueArchiver* archiver) {
  archiver->encodeObject_forKey(self->_leftKey, ks::str<"leftKey">());
  archiver->encodeObject_forKey(ov::storedOperatorName(self->_selector), ks::str<"selectorName">());
  archiver->encodeObject_forKey(self->_rightKey, ks::str<"rightKey">());
}

id initWithKeyValueUnarchiver(OVKeyComparisonQualifier* self, SEL, OVKeyValueUnarchiver* unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVKeyComparisonQualifier*>(&OVKeyComparisonQualifier::_obrt_class, self, sel<"init">());
  self->_leftKey = KSRetain(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::str<"leftKey">())));
  self->_selector =
      ov::decodedOperator(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::str<"selectorName">())));
  self->_rightKey = KSRetain(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::str<"rightKey">())));
  guard.dismiss();
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(OVKeyComparisonQualifier, OVQualifier);
KS_REGISTER_CLASS(
    OVKeyComparisonQualifier,
    {ks::method<initWithLeftKey_operatorSelector_rightKey>("initWithLeftKey:operatorSelector:rightKey:"),
     ks::method<dealloc>("dealloc"), ks::method<leftKey>("leftKey"), ks::method<rightKey>("rightKey"),
     ks::method<selector>("selector"), ks::method<description>("description"),
     ks::method<evaluateWithObject>("evaluateWithObject:"),
     ks::method<validateKeysWithRootClassDescription>("validateKeysWithRootClassDescription:"),
     ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
     ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
     ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
     ks::method<qualifierWithBindings_requiresAllVariables>("qualifierWithBindings:requiresAllVariables:"),
     ks::method<_addBindingsToDictionary>("_addBindingsToDictionary:")},
    {},
    {ks::ivar<&OVKeyComparisonQualifier::_selector>("_selector"),
     ks::ivar<&OVKeyComparisonQualifier::_leftKey>("_leftKey"),
     ks::ivar<&OVKeyComparisonQualifier::_rightKey>("_rightKey")});
