// The methods of OVQualifier shared by the whole family: the operator table
// and its two arrays (made once, under the static lock, and never changed),
// the dictionary-built qualifiers, copying as identity, the abstract
// operations, the binding queries and sending by copy to port coders.
#include "ovcontrol/OVQualifier.h"

#include <atomic>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "runtime/obrt.h"

KS_DEFINE_CONSTANT_STRING(OVQualifierVariableSubstitutionException);

namespace {

using ks::sel;

std::atomic<OVQualifierSelectorFilter> selectorFilter{nullptr};

// The texts the format accepts (lower case) and the operator each names.
struct OperatorText {
  const char* text;
  const char* selector;
};
constexpr OperatorText kAccepted[] = {
    {"=", "isEqualTo:"},           {"==", "isEqualTo:"},          {"!=", "isNotEqualTo:"},
    {"<>", "isNotEqualTo:"},       {"<", "isLessThan:"},          {">", "isGreaterThan:"},
    {"<=", "isLessThanOrEqualTo:"}, {">=", "isGreaterThanOrEqualTo:"}, {"contains", "doesContain:"},
    {"like", "isLike:"},           {"caseinsensitivelike", "isCaseInsensitiveLike:"},
};
// The texts operators print as, in the order of allQualifierOperators.
constexpr OperatorText kPrinted[] = {
    {"=", "isEqualTo:"},   {"<>", "isNotEqualTo:"},         {"<", "isLessThan:"},
    {"<=", "isLessThanOrEqualTo:"}, {">", "isGreaterThan:"}, {">=", "isGreaterThanOrEqualTo:"},
    {"like", "isLike:"},   {"caseInsensitiveLike", "isCaseInsensitiveLike:"}, {"doesContain:", "doesContain:"},
};
constexpr uint32_t kAllOperators = 8;
constexpr uint32_t kRelationalOperators = 6;

struct OperatorArrays {
  KSArray* all;
  KSArray* relational;
};

// Made once; readers after the first take no lock.
const OperatorArrays& operatorArrays() {
  static std::atomic<OperatorArrays*> made{nullptr};
  OperatorArrays* arrays = made.load(std::memory_order_acquire);
  if (arrays) return *arrays;
  ov::HeldSpinLock hold(__atomic_load_n(&_OVGlobalStaticLock, __ATOMIC_ACQUIRE));
  arrays = made.load(std::memory_order_relaxed);
  if (!arrays) {
    id texts[kAllOperators];
    for (uint32_t i = 0; i < kAllOperators; i++) texts[i] = KSString::class_()->stringWithCString(kPrinted[i].text);
    arrays = new OperatorArrays{KSArray::class_()->alloc()->initWithObjects_count(texts, kAllOperators),
                                KSArray::class_()->alloc()->initWithObjects_count(texts, kRelationalOperators)};
    made.store(arrays, std::memory_order_release);
  }
  return *arrays;
}

// The class's tables take the static lock once the process is multithreaded.
void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

SEL operatorSelectorForString(Class, SEL, KSString* text) {
  const char* lowered = text->lowercaseString()->UTF8String();
  if (!lowered) return nullptr;
  for (const OperatorText& entry : kAccepted) {
    if (strcmp(entry.text, lowered) == 0) return sel_registerName(entry.selector);
  }
  return nullptr;
}

KSString* stringForOperatorSelector(Class, SEL, SEL selector) {
  const char* name = selector ? sel_getName(selector) : "";
  for (const OperatorText& entry : kPrinted) {
    if (strcmp(entry.selector, name) == 0) return KSString::class_()->stringWithCString(entry.text);
  }
  return KSString::class_()->stringWithCString(name);
}

KSArray* allQualifierOperators(Class, SEL) { return operatorArrays().all; }
KSArray* relationalQualifierOperators(Class, SEL) { return operatorArrays().relational; }

// One equality per entry, last key first.
KSArray* equalities(KSDictionary* values) {
  KSArray* keys = values->keyEnumerator()->allObjects();
  KSMutableArray* qualifiers = KSMutableArray::class_()->arrayWithCapacity(keys->count());
  for (uint32_t i = keys->count(); i-- > 0;) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    qualifiers->addObject(
        OVKeyValueQualifier::class_()
            ->alloc()
            ->initWithKey_operatorSelector_value(key, sel<"isEqualTo:">(), values->objectForKey(key))
            ->autorelease());
  }
  return qualifiers;
}
id qualifierToMatchAllValues(Class, SEL, KSDictionary* values) {
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(equalities(values))->autorelease();
}
id qualifierToMatchAnyValue(Class, SEL, KSDictionary* values) {
  return OVOrQualifier::class_()->alloc()->initWithQualifierArray(equalities(values))->autorelease();
}

id copy(OVQualifier* self, SEL) { return self->retain(); }
id copyWithZone(OVQualifier* self, SEL, KSZone*) { return self->retain(); }

id abstractValidate(OVQualifier* self, SEL cmd, id) {
  _OVRequestConcreteImplementation(self, cmd, OVQualifier::class_());
}
id abstractBindings(OVQualifier* self, SEL cmd, KSDictionary*, BOOL) {
  _OVRequestConcreteImplementation(self, cmd, OVQualifier::class_());
}
void abstractAddBindings(OVQualifier* self, SEL cmd, KSMutableDictionary*) {
  _OVRequestConcreteImplementation(self, cmd, OVQualifier::class_());
}

KSArray* bindingKeys(OVQualifier* self, SEL) {
  KSMutableDictionary* bindings = KSMutableDictionary::class_()->dictionary();
  self->_addBindingsToDictionary(bindings);
  return bindings->allKeys();
}

KSString* keyPathForBindingKey(OVQualifier* self, SEL, KSString* name) {
  KSMutableDictionary* bindings = KSMutableDictionary::class_()->dictionary();
  self->_addBindingsToDictionary(bindings);
  return ks::as<KSString>(bindings->objectForKey(name));
}

// By reference, the distant-object class (when distributed objects are
// loaded) makes the proxy.
id replacementObjectForPortCoder(OVQualifier* self, SEL, KSCoder* coder) {
  if (!ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(obrt_getClass("KSDistantObject"), sel<"proxyWithLocal:connection:">(), static_cast<id>(self),
                      connection);
}

}  // namespace

extern "C" {
void OVSetQualifierSelectorFilter(OVQualifierSelectorFilter filter) { selectorFilter.store(filter); }
OVQualifierSelectorFilter OVQualifierSelectorFilterInUse(void) { return selectorFilter.load(); }
}

KS_CLASS_DEFINITION(OVQualifier, KSObject);
KS_REGISTER_CLASS(OVQualifier,
                  {ks::method<copy>("copy"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<abstractValidate>("validateKeysWithRootClassDescription:"),
                   ks::method<abstractBindings>("qualifierWithBindings:requiresAllVariables:"),
                   ks::method<abstractAddBindings>("_addBindingsToDictionary:"),
                   ks::method<bindingKeys>("bindingKeys"), ks::method<keyPathForBindingKey>("keyPathForBindingKey:"),
                   ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:")},
                  {ks::method<initialize>("initialize"),
                   ks::method<operatorSelectorForString>("operatorSelectorForString:"),
                   ks::method<stringForOperatorSelector>("stringForOperatorSelector:"),
                   ks::method<allQualifierOperators>("allQualifierOperators"),
                   ks::method<relationalQualifierOperators>("relationalQualifierOperators"),
                   ks::method<qualifierToMatchAllValues>("qualifierToMatchAllValues:"),
                   ks::method<qualifierToMatchAnyValue>("qualifierToMatchAnyValue:")});
