// InformixChannel writing rows: inserts, updates and deletes through SQL
// expressions or through the entity's stored procedures, stored procedure
// calls and their return values, and new primary keys from the key
// procedure. The key procedure's UPDATE and SELECT must run in one
// transaction, or two clients could read one counter: outside a transaction
// the channel begins and commits one around it on the context.
#include <cstdlib>

#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixSQLExpression.h"
#include "adaptors/informix/_InformixChannelSupport.h"
#include "adaptors/informix/_InformixSQLSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"

namespace {

using informix::channel::contextOf;
using informix::channel::delegateAnswers;
using ks::sel;
using ks::str;

constexpr int32_t kExecuteProcedure = 56;

auto* expressionMeta(InformixChannel* self) {
  return ks::asClass<OVSQLExpression>(contextOf(self)->adaptor()->expressionClass());
}

// ---- Stored procedures

void executeStoredProcedure(InformixChannel* self, SEL, OVStoredProcedure* procedure, KSDictionary* values) {
  KSRetain(procedure);
  KSRelease(self->_currentProcedure);
  self->_currentProcedure = procedure;
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldExecuteStoredProcedure)) {
    auto* replaced = ks::send<KSDictionary*>(
        self->_delegate, sel<"adaptorChannel:shouldExecuteStoredProcedure:withValues:">(), self, procedure, values);
    if (replaced) values = replaced;
  }
  if (self->_debug) KSLog(str<" *** %@ executeStoredProcedure:%@ withValues:%@">(), self, procedure, values);
  KSString* name = informix::checkedIdentifier(procedure->externalName(), informix::NameForm::Owned,
                                               "stored procedure name");
  auto* expression = ks::as<InformixSQLExpression>(
      InformixSQLExpression::class_()->alloc()->initWithEntity(nullptr)->autorelease());
  auto* cls = InformixSQLExpression::class_();
  KSMutableString* items = KSMutableString::class_()->string();
  KSArray* arguments = procedure->arguments();
  for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; ++i) {
    auto* argument = ks::as<OVAttribute>(arguments->objectAtIndex(i));
    if (argument->parameterDirection() != OVInParameter) continue;
    id value = values ? values->objectForKey(argument->name()) : nullptr;
    if (!value) value = OVNull::class_()->null();
    KSString* text;
    bool isNull = value == OVNull::class_()->null();
    if (!isNull && ((cls->useBindVariables() && expression->shouldUseBindVariableForAttribute(argument)) ||
                    expression->mustUseBindVariableForAttribute(argument))) {
      expression->addBindVariableDictionary(expression->bindVariableDictionaryForAttribute_value(argument, value));
      text = str<"?">();
    } else {
      id literal = cls->formatValue_forAttribute(value, argument);
      text = ks::rootFace(literal)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(literal)
                                                                       : ks::rootFace(literal)->description();
    }
    if (items->length() > 0) items->appendString(str<", ">());
    items->appendFormat(str<"%@ = %@">(), argument->columnName(), text);
  }
  expression->setStatement(KSString::class_()->stringWithFormat(str<"EXECUTE PROCEDURE %@ (%@)">(), name, items));
  self->evaluateExpression(expression);
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidExecuteStoredProcedure))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didExecuteStoredProcedure:withValues:">(), self, procedure,
                   values);
}

KSDictionary* returnValues(InformixChannel* self, SEL) {
  if (!self->_currentProcedure || !self->_fetchInProgress) return nil;
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldConstructStoredProcedureReturnValues)) {
    auto* values =
        ks::send<KSDictionary*>(self->_delegate, sel<"adaptorChannelShouldConstructStoredProcedureReturnValues:">(), self);
    if (values) return values;
  }
  if (self->_debug)
    KSLog(str<" *** %@ returnValuesForLastStoredProcedureInvocation:%@">(), self, self->_currentProcedure);
  if (!self->_selectedAttributes) {
    KSMutableArray* outs = KSMutableArray::class_()->array();
    KSArray* arguments = self->_currentProcedure->arguments();
    for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; ++i) {
      auto* argument = ks::as<OVAttribute>(arguments->objectAtIndex(i));
      if (argument->parameterDirection() == OVOutParameter) outs->addObject(argument);
    }
    self->setAttributesToFetch(outs->sortedArrayUsingSelector(sel<"compareColumnName:">()));
  }
  KSDictionary* row = self->fetchRowWithZone(nullptr);
  if (self->_fetchInProgress) self->cancelFetch();
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldReturnValuesForStoredProcedure)) {
    auto* replaced =
        ks::send<KSDictionary*>(self->_delegate, sel<"adaptorChannel:shouldReturnValuesForStoredProcedure:">(), self, row);
    if (replaced) row = replaced;
  }
  KSRelease(self->_currentProcedure);
  self->_currentProcedure = nil;
  return row;
}

// ---- Rows

void insertRow(InformixChannel* self, SEL cmd, KSDictionary* row, OVEntity* entity) {
  if (OVStoredProcedure* procedure = entity->storedProcedureForOperation(OVInsertProcedureOperation)) {
    KSArray* arguments = procedure->arguments();
    if (row->count() != (arguments ? arguments->count() : 0))
      ks::raise(KSInvalidArgumentException, "%s: the stored procedure for INSERT has arguments that don't match %@\n",
                sel_getName(cmd), row);
    self->executeStoredProcedure_withValues(procedure, row);
    return;
  }
  self->evaluateExpression(expressionMeta(self)->insertStatementForRow_entity(row, entity));
}

uint32_t updateRows(InformixChannel* self, SEL, KSDictionary* values, OVQualifier* qualifier, OVEntity* entity) {
  self->evaluateExpression(expressionMeta(self)->updateStatementForRow_qualifier_entity(values, qualifier, entity));
  return static_cast<uint32_t>(self->_cursor.rows_processed);
}

KSDictionary* deleteProcedureValues(InformixChannel*, SEL, OVQualifier* qualifier, OVEntity* entity) {
  KSArray* parts;
  if (ks::rootFace(qualifier)->isKindOfClass(OVKeyValueQualifier::class_()))
    parts = KSArray::class_()->arrayWithObject(qualifier);
  else if (ks::rootFace(qualifier)->isKindOfClass(OVAndQualifier::class_()))
    parts = ks::as<OVAndQualifier>(qualifier)->qualifiers();
  else
    return nil;
  KSArray* keys = entity->primaryKeyAttributes();
  uint32_t n = parts ? parts->count() : 0;
  if (!keys || n != keys->count()) return nil;
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    id part = parts->objectAtIndex(i);
    if (!ks::rootFace(part)->isKindOfClass(OVKeyValueQualifier::class_())) return nil;
    auto* pair = ks::as<OVKeyValueQualifier>(part);
    if (!pair->value()) return nil;
    values->setObject_forKey(pair->value(), pair->key());
  }
  for (uint32_t i = 0; i < n; ++i)
    if (!values->objectForKey(ks::as<OVAttribute>(keys->objectAtIndex(i))->name())) return nil;
  return values;
}

// A delete through a procedure answers 1: the server reports no count.
uint32_t deleteRows(InformixChannel* self, SEL, OVQualifier* qualifier, OVEntity* entity) {
  OVStoredProcedure* procedure = entity->storedProcedureForOperation(OVDeleteProcedureOperation);
  KSDictionary* values = procedure ? self->valuesForDeleteStoredProcedureForQualifier_entity(qualifier, entity) : nil;
  if (values)
    self->executeStoredProcedure_withValues(procedure, values);
  else
    self->evaluateExpression(expressionMeta(self)->deleteStatementWithQualifier_entity(qualifier, entity));
  return self->_cursor.stmt_type == kExecuteProcedure ? 1 : static_cast<uint32_t>(self->_cursor.rows_processed);
}

// ---- Primary keys

KSArray* fetchRows(InformixChannel* self, SEL, OVSQLExpression* expression, KSArray* attributes) {
  KSMutableArray* rows = KSMutableArray::class_()->array();
  KS_DURING
    self->evaluateExpression(expression);
    self->setAttributesToFetch(attributes);
    while (KSMutableDictionary* row = self->fetchRowWithZone(nullptr)) rows->addObject(row);
    self->cancelFetch();
  KS_HANDLER
    self->cancelFetch();
    localException->raise();
  KS_ENDHANDLER
  return rows;
}

KSDictionary* primaryKey(InformixChannel* self, SEL, OVEntity* entity) {
  KSArray* keys = entity->primaryKeyAttributes();
  if (!keys || keys->count() != 1) return nil;
  OVSQLExpression* expression = InformixSQLExpression::class_()->expressionForString(KSString::class_()->stringWithFormat(
      str<"execute procedure ov_pk_for_table (%@)">(),
      InformixSQLExpression::class_()->formatStringValue(entity->primaryKeyRootName())));
  InformixContext* context = contextOf(self);
  bool own = context->transactionNestingLevel() == 0;
  KSArray* rows = nil;
  if (own) context->beginTransaction();
  KS_DURING
    rows = self->_fetchRowsForSQLExpression_attributes(expression, keys);
  KS_HANDLER
    if (own && context->transactionNestingLevel() > 0) context->rollbackTransaction();
    localException->raise();
  KS_ENDHANDLER
  if (own) context->commitTransaction();
  return rows->count() ? ks::as<KSDictionary>(rows->lastObject()) : nil;
}

// ---- Ordering procedure arguments by their numbered column names

int32_t compareColumnName(OVAttribute* self, SEL, OVAttribute* other) {
  KSString* mine = self->columnName();
  KSString* theirs = other->columnName();
  int a = mine ? mine->intValue() : 0;
  int b = theirs ? theirs->intValue() : 0;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

KS_REGISTER_CATEGORY(InformixChannel, Saving,
                     {
                         ks::method<executeStoredProcedure>("executeStoredProcedure:withValues:"),
                         ks::method<returnValues>("returnValuesForLastStoredProcedureInvocation"),
                         ks::method<insertRow>("insertRow:forEntity:"),
                         ks::method<updateRows>("updateValues:inRowsDescribedByQualifier:entity:"),
                         ks::method<deleteProcedureValues>("valuesForDeleteStoredProcedureForQualifier:entity:"),
                         ks::method<deleteRows>("deleteRowsDescribedByQualifier:entity:"),
                         ks::method<fetchRows>("_fetchRowsForSQLExpression:attributes:"),
                         ks::method<primaryKey>("primaryKeyForNewRowWithEntity:"),
                     });
KS_REGISTER_CATEGORY(OVAttribute, OVInformixStoredProcedureArgumentSorting,
                     {
                         ks::method<compareColumnName>("compareColumnName:"),
                     });
