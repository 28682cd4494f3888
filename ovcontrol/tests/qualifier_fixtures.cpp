#include "qualifier_fixtures.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "made_strings.h"
#include "ovcontrol/OVQualifierVariable.h"

namespace {
KSArray* arrayOf(std::initializer_list<OVQualifier*> qualifiers) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (OVQualifier* q : qualifiers) array->addObject(q);
  return array;
}
SEL op(const char* text) { return OVQualifier::class_()->operatorSelectorForString(stringOf(text)); }
}  // namespace

OVKeyValueQualifier* kv(const char* key, const char* text, id value) {
  return OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(stringOf(key), op(text), value)
      ->autorelease();
}
OVKeyComparisonQualifier* kc(const char* left, const char* text, const char* right) {
  return OVKeyComparisonQualifier::class_()
      ->alloc()
      ->initWithLeftKey_operatorSelector_rightKey(stringOf(left), op(text), stringOf(right))
      ->autorelease();
}
OVAndQualifier* andOf(std::initializer_list<OVQualifier*> qualifiers) {
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(arrayOf(qualifiers))->autorelease();
}
OVOrQualifier* orOf(std::initializer_list<OVQualifier*> qualifiers) {
  return OVOrQualifier::class_()->alloc()->initWithQualifierArray(arrayOf(qualifiers))->autorelease();
}
OVNotQualifier* notOf(OVQualifier* qualifier) {
  return OVNotQualifier::class_()->alloc()->initWithQualifier(qualifier)->autorelease();
}
KSDictionary* record(std::initializer_list<std::pair<const char*, id>> entries) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  for (const auto& [key, value] : entries) d->setObject_forKey(value, stringOf(key));
  return d;
}
id num(int value) { return KSNumber::class_()->numberWithInt(value); }
id dbl(double value) { return KSNumber::class_()->numberWithDouble(value); }
id dec(const char* text) { return KSDecimalNumber::class_()->alloc()->initWithString(stringOf(text))->autorelease(); }
id var(const char* name) { return OVQualifierVariable::class_()->variableWithKey(stringOf(name)); }
