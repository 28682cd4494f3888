// The category OVQualifierSQLGeneration on the qualifier tree, part one:
// each qualifier class hands itself to the matching hook of the SQL
// expression being built, and the combinations (and, or, not) rewrite their
// parts for the schema, answering themselves when no part changed.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"

namespace {

KSString* abstractSQL(OVQualifier* self, SEL _cmd, OVSQLExpression*) {
  _OVRequestConcreteImplementation(self, _cmd, self->getClass());
}

OVQualifier* abstractSchemaBased(OVQualifier* self, SEL _cmd, OVEntity*) {
  _OVRequestConcreteImplementation(self, _cmd, self->getClass());
}

KSString* keyValueSQL(OVKeyValueQualifier* self, SEL, OVSQLExpression* expression) {
  return expression->sqlStringForKeyValueQualifier(self);
}

KSString* keyComparisonSQL(OVKeyComparisonQualifier* self, SEL, OVSQLExpression* expression) {
  return expression->sqlStringForKeyComparisonQualifier(self);
}

KSString* andSQL(OVAndQualifier* self, SEL, OVSQLExpression* expression) {
  return expression->sqlStringForConjoinedQualifiers(self->_qualifiers);
}

KSString* orSQL(OVOrQualifier* self, SEL, OVSQLExpression* expression) {
  return expression->sqlStringForDisjoinedQualifiers(self->_qualifiers);
}

KSString* notSQL(OVNotQualifier* self, SEL, OVSQLExpression* expression) {
  return expression->sqlStringForNegatedQualifier(self->_qualifier);
}

// The parts rewritten from the last to the first, kept in that order; nil
// when none changed. A part that rewrites to nothing is left out.
// A plain key-value qualifier stays itself exactly when its key names no
// relationship of the entity, which its key alone decides: the parts of a
// batch's or-qualifier all compare one key, which is looked up once.
KSArray* rewrittenParts(KSArray* parts, OVEntity* entity) {
  KSMutableArray* rewritten = KSMutableArray::class_()->arrayWithCapacity(parts->count());
  bool changed = false;
  Class plain = OVKeyValueQualifier::class_();
  bool byKey = ov::rewritesForSchemaByKey(plain);
  KSString* keptKey = nullptr;  // the key of the last plain part that stayed itself
  for (uint32_t i = parts->count(); i-- > 0;) {
    OVQualifier* part = ks::as<OVQualifier>(parts->objectAtIndex(i));
    bool isPlain = byKey && part->isa == plain;
    KSString* key = isPlain ? ks::asUnchecked<OVKeyValueQualifier>(part)->key() : nullptr;
    OVQualifier* schemaBased = keptKey && key && key->isEqualToString(keptKey)
                                   ? part
                                   : part->schemaBasedQualifierWithRootEntity(entity);
    if (schemaBased != part) changed = true;
    else if (isPlain) keptKey = key;
    if (schemaBased) rewritten->addObject(schemaBased);
  }
  return changed ? rewritten : nullptr;
}

OVQualifier* andSchemaBased(OVAndQualifier* self, SEL, OVEntity* entity) {
  KSArray* parts = rewrittenParts(self->_qualifiers, entity);
  if (!parts) return self;
  return ks::asClass<OVAndQualifier>(self->getClass())->alloc()->initWithQualifierArray(parts)->autorelease();
}

OVQualifier* orSchemaBased(OVOrQualifier* self, SEL, OVEntity* entity) {
  KSArray* parts = rewrittenParts(self->_qualifiers, entity);
  if (!parts) return self;
  return ks::asClass<OVOrQualifier>(self->getClass())->alloc()->initWithQualifierArray(parts)->autorelease();
}

OVQualifier* notSchemaBased(OVNotQualifier* self, SEL, OVEntity* entity) {
  OVQualifier* inner = self->_qualifier->schemaBasedQualifierWithRootEntity(entity);
  if (inner == self->_qualifier) return self;
  return ks::asClass<OVNotQualifier>(self->getClass())->alloc()->initWithQualifier(inner)->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(OVQualifier, OVQualifierSQLGeneration,
                     {
                         ks::method<abstractSQL>("sqlStringForSQLExpression:"),
                         ks::method<abstractSchemaBased>("schemaBasedQualifierWithRootEntity:"),
                     });
KS_REGISTER_CATEGORY(OVKeyValueQualifier, OVQualifierSQLGeneration,
                     {ks::method<keyValueSQL>("sqlStringForSQLExpression:")});
KS_REGISTER_CATEGORY(OVKeyComparisonQualifier, OVQualifierSQLGeneration,
                     {ks::method<keyComparisonSQL>("sqlStringForSQLExpression:")});
KS_REGISTER_CATEGORY(OVAndQualifier, OVQualifierSQLGeneration,
                     {
                         ks::method<andSQL>("sqlStringForSQLExpression:"),
                         ks::method<andSchemaBased>("schemaBasedQualifierWithRootEntity:"),
                     });
KS_REGISTER_CATEGORY(OVOrQualifier, OVQualifierSQLGeneration,
                     {
                         ks::method<orSQL>("sqlStringForSQLExpression:"),
                         ks::method<orSchemaBased>("schemaBasedQualifierWithRootEntity:"),
                     });
KS_REGISTER_CATEGORY(OVNotQualifier, OVQualifierSQLGeneration,
                     {
                         ks::method<notSQL>("sqlStringForSQLExpression:"),
                         ks::method<notSchemaBased>("schemaBasedQualifierWithRootEntity:"),
                     });
