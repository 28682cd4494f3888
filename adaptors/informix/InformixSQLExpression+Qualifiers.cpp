// Key-value qualifiers in the Informix dialect: a like pattern with the
// backslash as escape character, and a case-insensitive match written as
// MATCHES with both cases of every letter, since the server compares
// without folding case.
#include "adaptors/informix/InformixSQLExpression.h"
#include "adaptors/informix/_InformixSQLSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVQualifierVariable.h"

namespace {

using ks::sel;
using ks::str;

KSString* keyValueSQL(InformixSQLExpression* self, SEL cmd, OVKeyValueQualifier* qualifier) {
  KSString* key = qualifier->key();
  KSString* column = ov::sqlReadColumnForKey(self, cmd, qualifier, key);
  auto* cls = ks::asClass<InformixSQLExpression>(self->getClass());
  SEL op = qualifier->selector();
  id value = qualifier->value();
  if (value && ks::rootFace(value)->isKindOfClass(OVQualifierVariable::class_()))
    ks::raise(KSInternalInconsistencyException,
              "%@: attempt to generate SQL for %@ 0x%x '%@' failed because the qualifier variable '$%@' is unbound.",
              KSStringFromSelector(cmd), KSStringFromClass(qualifier->isa), qualifier, qualifier,
              ks::as<OVQualifierVariable>(value)->key());
  if (op == sel<"isLike:">() && value && ks::rootFace(value)->isKindOfClass(KSString::class_()))
    value = cls->sqlPatternFromShellPattern(ks::as<KSString>(value));
  KSString* valueText = self->sqlStringForValue_attributeNamed(value, key);
  if (op == sel<"isCaseInsensitiveLike:">()) return self->sqlStringForValue_caseInsensitiveLikeKey(valueText, column);
  return KSString::class_()->stringWithFormat(str<"%@ %@ %@">(), column, self->sqlStringForSelector_value(op, value),
                                              valueText);
}

KSString* caseInsensitiveLike(InformixSQLExpression*, SEL, KSString* value, KSString* key) {
  return KSString::class_()->stringWithFormat(str<"%@ MATCHES %@">(), key,
                                              informix::caseInsensitiveMatchesPattern(value));
}

}  // namespace

KS_REGISTER_CATEGORY(InformixSQLExpression, Qualifiers,
                     {
                         ks::method<keyValueSQL>("sqlStringForKeyValueQualifier:"),
                         ks::method<caseInsensitiveLike>("sqlStringForValue:caseInsensitiveLikeKey:"),
                     });
