// The WHERE clause from in-memory qualifiers: OVSQLExpression's hooks that the
// qualifier classes call back (double dispatch), the operator table, and the
// joining of AND, OR and NOT. Comparison values go through
// sqlStringForValue:attributeNamed:, so they are bound or written as literals
// that cannot change the statement; keys become column references.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifierVariable.h"

namespace {

using ks::sel;
using ks::str;


KSString* sqlForKeyValue(OVSQLExpression* self, SEL _cmd, OVKeyValueQualifier* qualifier) {
  KSString* key = qualifier->key();
  SEL op = qualifier->selector();
  id value = qualifier->value();
  KSString* column = ov::sqlReadColumnForKey(self, _cmd, qualifier, key);
  if (value && ks::rootFace(value)->isKindOfClass(OVQualifierVariable::class_()))
    ks::raise(KSInternalInconsistencyException,
              "%@: attempt to generate SQL for %@ 0x%x '%@' failed because the qualifier variable '$%@' is unbound.",
              KSStringFromSelector(_cmd), KSStringFromClass(qualifier->isa), qualifier, qualifier,
              ks::as<OVQualifierVariable>(value)->key());
  auto* cls = ks::asClass<OVSQLExpression>(self->getClass());
  bool caseInsensitive = op == sel<"isCaseInsensitiveLike:">();
  if ((caseInsensitive || op == sel<"isLike:">()) && value && ks::rootFace(value)->isKindOfClass(KSString::class_()))
    value = cls->sqlPatternFromShellPattern(ks::as<KSString>(value));
  KSString* valueText = self->sqlStringForValue_attributeNamed(value, key);
  if (caseInsensitive) return self->sqlStringForValue_caseInsensitiveLikeKey(valueText, column);
  return KSString::class_()->stringWithFormat(str<"%@ %@ %@">(), column, self->sqlStringForSelector_value(op, value),
                                              valueText);
}

KSString* sqlForKeyComparison(OVSQLExpression* self, SEL _cmd, OVKeyComparisonQualifier* qualifier) {
  KSString* left = ov::sqlReadColumnForKey(self, _cmd, qualifier, qualifier->leftKey());
  KSString* right = ov::sqlReadColumnForKey(self, _cmd, qualifier, qualifier->rightKey());
  return KSString::class_()->stringWithFormat(str<"%@ %@ %@">(), left,
                                              self->sqlStringForSelector_value(qualifier->selector(), nullptr), right);
}

bool writesNothing(KSString* text) { return !text || text->containsOnlyWhiteSpaceAndNewLines(); }

KSMutableString* sqlForArray(OVSQLExpression* self, SEL, KSArray* qualifiers, KSString* operation) {
  KSMutableString* result = nullptr;
  uint32_t parts = 0;
  for (uint32_t i = 0; i < qualifiers->count(); i++) {
    KSString* part = ks::as<OVQualifier>(qualifiers->objectAtIndex(i))->sqlStringForSQLExpression(self);
    if (writesNothing(part)) continue;
    if (!result) {
      result = part->mutableCopy()->autorelease();
    } else {
      result->appendString(operation);
      result->appendString(part);
    }
    parts++;
  }
  if (parts > 1) {
    result->insertString_atIndex(str<"(">(), 0);
    result->appendString(str<")">());
  }
  return result;
}

KSString* sqlForConjoined(OVSQLExpression* self, SEL, KSArray* qualifiers) {
  return self->sqlStringForArrayOfQualifiers_operation(qualifiers, str<" AND ">());
}

KSString* sqlForDisjoined(OVSQLExpression* self, SEL, KSArray* qualifiers) {
  return self->sqlStringForArrayOfQualifiers_operation(qualifiers, str<" OR ">());
}

KSString* sqlForNegated(OVSQLExpression* self, SEL, OVQualifier* qualifier) {
  KSString* inner = qualifier->sqlStringForSQLExpression(self);
  if (writesNothing(inner)) return nullptr;
  return KSString::class_()->stringWithFormat(str<"not (%@)">(), inner);
}

KSString* sqlForSelector(OVSQLExpression*, SEL _cmd, SEL op, id value) {
  bool null = value && value == OVNull::class_()->null();
  if (op == sel<"isEqualTo:">() || op == sel<"doesContain:">()) return null ? str<"is">() : str<"=">();
  if (op == sel<"isNotEqualTo:">()) return null ? str<"is not">() : str<"<>">();
  if (op == sel<"isLessThan:">()) return str<"<">();
  if (op == sel<"isGreaterThan:">()) return str<">">();
  if (op == sel<"isLessThanOrEqualTo:">()) return str<"<=">();
  if (op == sel<"isGreaterThanOrEqualTo:">()) return str<">=">();
  if (op == sel<"isLike:">() || op == sel<"isCaseInsensitiveLike:">()) return str<"like">();
  ks::raise(KSInternalInconsistencyException, "%s:  Unknown operator.", sel_getName(_cmd));
}

KSString* sqlForCaseInsensitiveLike(OVSQLExpression*, SEL, KSString*, KSString*) {
  ks::raise(OVGeneralAdaptorException,
            "OVSQLExpression: unable to generate SQL for case insensitive LIKE query.  Your database must support the "
            "'UPPER' function");
}

}  // namespace

KSString* ov::sqlReadColumnForKey(OVSQLExpression* self, SEL cmd, id subject, KSString* key) {
  KSString* column = self->sqlStringForAttributeNamed(key);
  if (!column)
    ks::raise(KSInternalInconsistencyException,
              "%@: attempt to generate SQL for %@ 0x%x '%@' failed because attribute identified by key '%@' was not "
              "reachable from from entity '%@'",
              KSStringFromSelector(cmd), KSStringFromClass(subject->isa), subject, subject, key, self->entity()->name());
  OVAttribute* attribute = self->entity()->attributeForPath(key);
  return ks::asClass<OVSQLExpression>(self->getClass())->formatSQLString_format(column, attribute->readFormat());
}

KS_REGISTER_CATEGORY(OVSQLExpression, QualifierSQL,
                     {
                         ks::method<sqlForKeyValue>("sqlStringForKeyValueQualifier:"),
                         ks::method<sqlForKeyComparison>("sqlStringForKeyComparisonQualifier:"),
                         ks::method<sqlForArray>("sqlStringForArrayOfQualifiers:operation:"),
                         ks::method<sqlForConjoined>("sqlStringForConjoinedQualifiers:"),
                         ks::method<sqlForDisjoined>("sqlStringForDisjoinedQualifiers:"),
                         ks::method<sqlForNegated>("sqlStringForNegatedQualifier:"),
                         ks::method<sqlForSelector>("sqlStringForSelector:value:"),
                         ks::method<sqlForCaseInsensitiveLike>("sqlStringForValue:caseInsensitiveLikeKey:"),
                     });
