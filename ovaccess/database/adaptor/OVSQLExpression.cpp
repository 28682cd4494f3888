// The expression object: its state, accessors, the statement builders on
// the class side and the description. Every string part is owned by the
// expression and made empty on first use; the alias table always maps the
// empty path to "t0".
#include "ovaccess/database/adaptor/OVSQLExpression.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;

KSMutableDictionary* newAliasTable() {
  KSMutableDictionary* table = KSMutableDictionary::class_()->alloc()->init();
  table->setObject_forKey(ks::str<"t0">(), ks::str<"">());
  return table;
}

OVSQLExpression* init(OVSQLExpression* self, SEL) {
  self = ks::sendSuper<OVSQLExpression*>(&OVSQLExpression::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_aliasesByRelationshipPath = newAliasTable();
  return self;
}

OVSQLExpression* initWithEntity(OVSQLExpression* self, SEL, OVEntity* entity) {
  self = self->init();
  if (self && entity) self->_entity = entity->retain();
  return self;
}

void releaseIfSet(id object) {
  if (object) ks::rootFace(object)->release();
}

void dealloc(OVSQLExpression* self, SEL) {
  releaseIfSet(self->_aliasesByRelationshipPath);
  releaseIfSet(self->_entity);
  releaseIfSet(self->_listString);
  releaseIfSet(self->_valueListString);
  releaseIfSet(self->_whereClauseString);
  releaseIfSet(self->_joinClauseString);
  releaseIfSet(self->_orderByString);
  ov::sqlReleaseBindings(self);
  releaseIfSet(self->_contextStack);
  releaseIfSet(self->_statement);
  ks::sendSuper<void>(&OVSQLExpression::_obrt_class, self, sel<"dealloc">());
}

OVEntity* entity(OVSQLExpression* self, SEL) { return self->_entity; }
KSString* statement(OVSQLExpression* self, SEL) { return self->_statement; }
KSString* whereClauseString(OVSQLExpression* self, SEL) { return self->_whereClauseString; }
BOOL useAliases(OVSQLExpression* self, SEL) { return self->_useAliases; }
void setUseAliases(OVSQLExpression* self, SEL, BOOL flag) { self->_useAliases = flag ? YES : NO; }

// The old value is autoreleased: a caller may still be reading it.
void replaceRetained(KSString*& slot, KSString* value) {
  if (slot == value) return;
  KSString* old = slot;
  slot = value ? value->retain() : nullptr;
  if (old) old->autorelease();
}

void setStatement(OVSQLExpression* self, SEL, KSString* statement) { replaceRetained(self->_statement, statement); }
void setWhereClauseString(OVSQLExpression* self, SEL, KSString* where) {
  replaceRetained(self->_whereClauseString, where);
}

KSMutableString* madeOnFirstUse(KSMutableString*& slot) {
  if (!slot) slot = KSMutableString::class_()->alloc()->init();
  return slot;
}

KSMutableString* listString(OVSQLExpression* self, SEL) { return madeOnFirstUse(self->_listString); }
KSMutableString* valueList(OVSQLExpression* self, SEL) { return madeOnFirstUse(self->_valueListString); }
KSMutableString* joinClauseString(OVSQLExpression* self, SEL) { return madeOnFirstUse(self->_joinClauseString); }
KSMutableString* orderByString(OVSQLExpression* self, SEL) { return madeOnFirstUse(self->_orderByString); }

KSMutableDictionary* aliasesByRelationshipPath(OVSQLExpression* self, SEL) {
  if (!self->_aliasesByRelationshipPath) self->_aliasesByRelationshipPath = newAliasTable();
  return self->_aliasesByRelationshipPath;
}

KSString* description(OVSQLExpression* self, SEL) {
  KSArray* bindings = self->bindVariableDictionaries();
  if (!bindings || bindings->count() == 0)
    return KSString::class_()->stringWithFormat(ks::str<"<%@: \"%@\">">(), KSStringFromClass(self->isa),
                                                self->_statement);
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0; i < bindings->count(); ++i) {
    auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    id name = binding->objectForKey(OVBindVariableNameKey);
    id value = binding->objectForKey(OVBindVariableValueKey);
    if (name && value) values->setObject_forKey(value, name);
  }
  return KSString::class_()->stringWithFormat(ks::str<"<%@: \"%@\" withBindings:%@>">(),
                                              KSStringFromClass(self->isa), self->_statement, values);
}

// ---- Class side

OVSQLExpression* newExpression(Class self, OVEntity* entity) {
  return ks::asClass<OVSQLExpression>(self)->alloc()->initWithEntity(entity)->autorelease();
}

OVSQLExpression* expressionForString(Class self, SEL, KSString* statement) {
  OVSQLExpression* expression = newExpression(self, nullptr);
  expression->setStatement(statement);
  return expression;
}

OVSQLExpression* insertStatement(Class self, SEL cmd, KSDictionary* row, OVEntity* entity) {
  if (!entity) ks::raise(KSInvalidArgumentException, "%s: entity may not be nil\n", sel_getName(cmd));
  OVSQLExpression* expression = newExpression(self, entity);
  expression->setUseAliases(NO);
  expression->prepareInsertExpressionWithRow(row);
  return expression;
}

OVSQLExpression* updateStatement(Class self, SEL cmd, KSDictionary* row, OVQualifier* qualifier,
                                 OVEntity* entity) {
  if (!row || row->count() == 0) ks::raise(KSInvalidArgumentException, "%s: nothing to update\n", sel_getName(cmd));
  if (!entity) ks::raise(KSInvalidArgumentException, "%s: entity may not be nil\n", sel_getName(cmd));
  if (!qualifier) ks::raise(KSInvalidArgumentException, "%s: qualifier may not be nil\n", sel_getName(cmd));
  OVSQLExpression* expression = newExpression(self, entity);
  expression->setUseAliases(NO);
  expression->prepareUpdateExpressionWithRow_qualifier(row, qualifier);
  return expression;
}

OVSQLExpression* deleteStatement(Class self, SEL, OVQualifier* qualifier, OVEntity* entity) {
  OVSQLExpression* expression = newExpression(self, entity);
  expression->setUseAliases(NO);
  expression->prepareDeleteExpressionForQualifier(qualifier);
  return expression;
}

OVSQLExpression* selectStatement(Class self, SEL cmd, KSArray* attributes, BOOL lock, OVFetchSpecification* fetch,
                                 OVEntity* entity) {
  if (!attributes || attributes->count() == 0)
    ks::raise(KSInvalidArgumentException, "%s: nothing to select\n", sel_getName(cmd));
  if (!fetch) ks::raise(KSInvalidArgumentException, "%s: fetchSpecification is nil\n", sel_getName(cmd));
  if (!entity) ks::raise(KSInvalidArgumentException, "%s: invalid (nil) entity\n", sel_getName(cmd));
  OVSQLExpression* expression = newExpression(self, entity);
  expression->setUseAliases(YES);
  expression->prepareSelectExpressionWithAttributes_lock_fetchSpecification(attributes, lock, fetch);
  return expression;
}

}  // namespace

bool ov::sqlKeepsListsAsTheBase(OVSQLExpression* expression) {
  Class cls = expression->isa;
  return class_lookupMethod(cls, ks::sel<"listString">()) == reinterpret_cast<IMP>(listString) &&
         class_lookupMethod(cls, ks::sel<"valueList">()) == reinterpret_cast<IMP>(valueList);
}

KS_CLASS_DEFINITION(OVSQLExpression, KSObject);
KS_REGISTER_CLASS(OVSQLExpression,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithEntity>("initWithEntity:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<description>("description"),
                      ks::method<entity>("entity"),
                      ks::method<statement>("statement"),
                      ks::method<setStatement>("setStatement:"),
                      ks::method<whereClauseString>("whereClauseString"),
                      ks::method<setWhereClauseString>("setWhereClauseString:"),
                      ks::method<listString>("listString"),
                      ks::method<valueList>("valueList"),
                      ks::method<joinClauseString>("joinClauseString"),
                      ks::method<orderByString>("orderByString"),
                      ks::method<aliasesByRelationshipPath>("aliasesByRelationshipPath"),
                      ks::method<useAliases>("useAliases"),
                      ks::method<setUseAliases>("setUseAliases:"),
                  },
                  {
                      ks::method<expressionForString>("expressionForString:"),
                      ks::method<insertStatement>("insertStatementForRow:entity:"),
                      ks::method<updateStatement>("updateStatementForRow:qualifier:entity:"),
                      ks::method<deleteStatement>("deleteStatementWithQualifier:entity:"),
                      ks::method<selectStatement>("selectStatementForAttributes:lock:fetchSpecification:entity:"),
                  });
