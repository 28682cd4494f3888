// An OR of equalities of one key, as the ODBC expression writes it: the
// column once and the values as a list, "t0.DEPT_ID IN (?, ?, ?)". Batch
// fetching and prefetching by keys name up to 500 keys in such an OR, and
// SQLite parses and plans an OR of n terms at a cost that grows faster than
// n, where a list costs little more than one comparison. Both forms select
// the same rows: no value is null (a null compares with "is", and an OR
// holding one keeps its terms), and the values stay bound, in the order of
// the terms. Anything else goes to the base class's form.
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifierVariable.h"

namespace {

using ks::sel;
using ks::str;

// The qualifier when it is a plain key-value equality with a real value
// (a subclass may write its own SQL, so only the class itself qualifies).
OVKeyValueQualifier* plainEquality(id part) {
  if (!part || !ks::rootFace(part)->isMemberOfClass(OVKeyValueQualifier::class_())) return nullptr;
  auto* qualifier = ks::as<OVKeyValueQualifier>(part);
  id value = qualifier->value();
  if (qualifier->selector() != sel<"isEqualTo:">() || !value || value == OVNull::class_()->null() ||
      ks::rootFace(value)->isKindOfClass(OVQualifierVariable::class_()))
    return nullptr;
  return qualifier;
}

// The key every part compares, or nil when a part is not a plain equality
// or compares another key.
KSString* sharedKey(KSArray* qualifiers) {
  KSString* key = nullptr;
  for (uint32_t i = 0, n = qualifiers->count(); i < n; i++) {
    OVKeyValueQualifier* qualifier = plainEquality(qualifiers->objectAtIndex(i));
    if (!qualifier) return nullptr;
    if (!key)
      key = qualifier->key();
    else if (!key->isEqualToString(qualifier->key()))
      return nullptr;
  }
  return key;
}

KSString* sqlForDisjoined(ODBCSQLExpression* self, SEL cmd, KSArray* qualifiers) {
  uint32_t n = qualifiers ? qualifiers->count() : 0;
  KSString* key = n > 1 ? sharedKey(qualifiers) : nullptr;
  if (!key) return ks::sendSuper<KSString*>(&ODBCSQLExpression::_obrt_class, self, cmd, qualifiers);
  KSMutableString* text = KSMutableString::class_()->string();
  text->appendString(ov::sqlReadColumnForKey(self, cmd, qualifiers->objectAtIndex(0), key));
  text->appendString(str<" IN (">());
  // Every value is written for the one key: a key naming an attribute of
  // the expression's own entity is looked up once, not once per value (the
  // value writer itself sends the hook for an attribute of another entity).
  OVEntity* entity = self->entity();
  OVAttribute* attribute = entity ? entity->attributeForPath(key) : nullptr;
  if (attribute && !attribute->name()->isEqualToString(key)) attribute = nullptr;
  for (uint32_t i = 0; i < n; i++) {
    if (i) text->appendString(str<", ">());
    id value = ks::as<OVKeyValueQualifier>(qualifiers->objectAtIndex(i))->value();
    text->appendString(attribute ? ov::sqlStringForValueOfAttribute(self, value, attribute)
                                 : self->sqlStringForValue_attributeNamed(value, key));
  }
  text->appendString(str<")">());
  return text;
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCSQLExpression, InLists, {ks::method<sqlForDisjoined>("sqlStringForDisjoinedQualifiers:")});
