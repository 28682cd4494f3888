// The few hooks TestSQLExpression overrides; everything else is the base
// dialect, so statements the tests read are the base class's text.
#include "test_sql_expression.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"

namespace {

KSMutableDictionary* bindVariableDictionary(TestSQLExpression*, SEL, OVAttribute* attribute, id value) {
  KSString* name = attribute->columnName() ? attribute->columnName() : attribute->name();
  KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionary();
  binding->setObject_forKey(name, OVBindVariableNameKey);
  binding->setObject_forKey(ks::str<"?">(), OVBindVariablePlaceHolderKey);
  binding->setObject_forKey(attribute, OVBindVariableAttributeKey);
  if (value) binding->setObject_forKey(value, OVBindVariableValueKey);
  return binding;
}

BOOL shouldUseBindVariable(TestSQLExpression*, SEL, OVAttribute*) { return YES; }
BOOL mustUseBindVariable(TestSQLExpression*, SEL, OVAttribute*) { return NO; }

KSString* caseInsensitiveLike(TestSQLExpression*, SEL, KSString* valueSQL, KSString* keySQL) {
  return KSString::class_()->stringWithFormat(ks::str<"upper(%@) like upper(%@)">(), keySQL, valueSQL);
}

}  // namespace

KS_CLASS_DEFINITION(TestSQLExpression, OVSQLExpression);
KS_REGISTER_CLASS(TestSQLExpression,
                  {
                      ks::method<bindVariableDictionary>("bindVariableDictionaryForAttribute:value:"),
                      ks::method<shouldUseBindVariable>("shouldUseBindVariableForAttribute:"),
                      ks::method<mustUseBindVariable>("mustUseBindVariableForAttribute:"),
                      ks::method<caseInsensitiveLike>("sqlStringForValue:caseInsensitiveLikeKey:"),
                  },
                  {});
