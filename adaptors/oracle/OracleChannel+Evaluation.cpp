// OracleChannel evaluating statements: parse (or reuse of the last parse),
// binds by name, execution in the caller's transaction or one the channel
// began, and the select, save and key operations built on it. A failure
// after the channel began a transaction rolls it back before the exception
// leaves, so no transaction is left open that nobody will end.
#include <cstring>

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/_OracleChannelSupport.h"
#include "adaptors/oracle/_OracleSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using ks::str;
using oracle::channel::contextOf;
using oracle::channel::delegateAnswers;
using oracle::channel::rollbackOwnTransaction;

auto* expressionClassOf(OracleChannel* self) {
  return ks::asClass<OVSQLExpression>(self->_context->adaptor()->expressionClass());
}

bool isOracleExpression(OVSQLExpression* expression) {
  return ks::rootFace(expression)->isKindOfClass(OracleSQLExpression::class_());
}

BOOL shouldReuseLastParse(OracleChannel* self, SEL, OVSQLExpression* expression) {
  if (!self->_lastStatementParsed || !expression->statement()->isEqualToString(self->_lastStatementParsed)) return NO;
  uint16_t function = self->_cda->functionCode;
  if (function == 0 || function == ORACLECALL_FC_QUERY) return NO;
  if (!isOracleExpression(expression)) return YES;
  for (uint32_t i = 0, n = self->_bindVariables ? self->_bindVariables->count() : 0; i < n; i++) {
    auto* binding = ks::as<KSDictionary>(self->_bindVariables->objectAtIndex(i));
    auto* column = ks::as<OracleColumn>(binding->objectForKey(OVBindVariableColumnKey));
    if (!column || !column->canUseArrayFetching()) return NO;
  }
  return YES;
}

// The statement's bytes as the server gets them, or a refusal before it
// reaches the server.
KSData* statementBytes(OracleChannel* self, SEL cmd, OVSQLExpression* expression) {
  KSString* statement = expression->statement();
  KSData* bytes =
      statement->dataUsingEncoding_allowLossyConversion(self->_context->adaptor()->databaseEncoding(), NO);
  if (bytes) return bytes;
  rollbackOwnTransaction(self);
  ov::adaptor::fail(KSInvalidArgumentException, self, cmd,
                    "%@ -- %@ 0x%x: attempt to evaluate SQL statement that contains characters that can not be "
                    "converted to target database encoding: %@",
                    oracle::sql::maskedStatement(statement));
}

void parse(OracleChannel* self, SEL cmd, OVSQLExpression* expression) {
  KSData* bytes = statementBytes(self, cmd, expression);
  if (oparse(self->_cda, static_cast<const char*>(bytes->bytes()), static_cast<int32_t>(bytes->length()), 1, 1) != 0) {
    self->_currentExpression = nil;
    rollbackOwnTransaction(self);
    self->raiseOracleError();
  }
  KSString* text = ks::as<KSString>(ks::rootFace(expression->statement())->copy());
  KSRelease(self->_lastStatementParsed);
  self->_lastStatementParsed = text;
  KSRelease(self->_bindVariables);
  self->_bindVariables = nil;
}

// New columns bound by name on a fresh parse; the stored ones on a reused
// parse, given the new expression's values in the same order.
void bindVariables(OracleChannel* self, OVSQLExpression* expression, bool reuse) {
  KSArray* given = expression->bindVariableDictionaries();
  if (!reuse) {
    KSMutableArray* kept = KSMutableArray::class_()->alloc()->init();
    for (uint32_t i = 0, n = given ? given->count() : 0; i < n; i++)
      kept->addObject(KSAutorelease(ks::rootFace(given->objectAtIndex(i))->mutableCopy()));
    self->_bindVariables = kept;
  }
  for (uint32_t i = 0, n = self->_bindVariables->count(); i < n; i++) {
    auto* binding = ks::as<KSMutableDictionary>(self->_bindVariables->objectAtIndex(i));
    OracleColumn* column;
    if (reuse) {
      column = ks::as<OracleColumn>(binding->objectForKey(OVBindVariableColumnKey));
    } else {
      auto* attribute = ks::as<OVAttribute>(binding->objectForKey(OVBindVariableAttributeKey));
      column = OracleColumn::class_()->alloc()->initWithAttribute_channel(attribute, self);
      binding->setObject_forKey(column, OVBindVariableColumnKey);
      KSRelease(column);
      bool failed = false;
      KS_DURING
        column->bindToVariableNamed_withCda(ks::as<KSString>(binding->objectForKey(OVBindVariableNameKey)), self->_cda);
      KS_HANDLER
        failed = true;
      KS_ENDHANDLER
      if (failed) {
        rollbackOwnTransaction(self);
        self->raiseOracleError();
      }
    }
    KSDictionary* source = reuse ? ks::as<KSDictionary>(given->objectAtIndex(i)) : binding;
    column->takeInputValue(source->objectForKey(OVBindVariableValueKey));
  }
}

void run(OracleChannel* self, SEL cmd, OVSQLExpression* expression) {
  bool reuse = self->shouldReuseLastParseForExpression(expression);
  if (self->_debug)
    KSLog(str<" *** [%@ evaluateExpression: %@] requiresParse:%@\n">(), self,
          oracle::sql::maskedStatement(ks::rootFace(expression)->description()), reuse ? str<"NO">() : str<"YES">());
  if (!reuse) parse(self, cmd, expression);
  if (isOracleExpression(expression)) bindVariables(self, expression, reuse);
  if (self->_cda->functionCode == ORACLECALL_FC_QUERY) {
    self->enterFetchMode();
    return;
  }
  if (oexec(self->_cda) != 0) {
    // The server's message is read before the rollback can replace it.
    KS_DURING
      self->raiseOracleError();
    KS_HANDLER
      rollbackOwnTransaction(self);
      localException->raise();
    KS_ENDHANDLER
  }
  if (self->_beganTransaction) {
    self->_beganTransaction = NO;
    contextOf(self)->commitTransaction();
  }
}

void evaluateExpression(OracleChannel* self, SEL cmd, id given) {
  if (!self->_opened)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: illegal attempt to evaluateExpression without opening the channel");
  if (self->_fetchInProgress)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: illegal attempt to evaluateExpression while a fetch is in progress");
  OVSQLExpression* expression;
  if (ks::rootFace(given)->isKindOfClass(KSString::class_())) {
    KSLog(str<"*** You have called [OVAdapatorChannel evaluateExpression:(OVSQLExpression *)expression] with an "
              "KSString. evaluateExpression: now takes an OVSQLExpression. Please make this change now!!!">());
    expression = OVSQLExpression::class_()->expressionForString(ks::as<KSString>(given));
  } else {
    expression = ks::as<OVSQLExpression>(given);
  }
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldEvaluateExpression) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldEvaluateExpression:">(), self, expression))
    return;
  OracleContext* context = contextOf(self);
  if (context->transactionNestingLevel() == 0) {
    context->transactionDidBegin();
    self->_beganTransaction = YES;
  }
  self->_currentExpression = expression;
  KS_DURING
    run(self, cmd, expression);
  KS_HANDLER
    self->_currentExpression = nil;
    // A value a bound column refused, say: the statement never ran.
    if (!self->_fetchInProgress) rollbackOwnTransaction(self);
    localException->raise();
  KS_ENDHANDLER
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidEvaluateExpression))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didEvaluateExpression:">(), self, expression);
  if (self->_debug && !self->_fetchInProgress)
    KSLog(str<" *** %@ %d rows processed\n">(), self, static_cast<int>(self->_cda->rowsProcessed));
  self->_currentExpression = nil;
}

void selectAttributes(OracleChannel* self, SEL, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                      OVEntity* entity) {
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldSelectAttributes) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:">(),
                      self, attributes, fetch, lock, entity))
    return;
  KSString* query = entity->externalQuery();
  OVSQLExpression* expression =
      query && !fetch->qualifier()
          ? ks::asClass<OVSQLExpression>(OracleSQLExpression::class_())->expressionForString(query)
          : expressionClassOf(self)->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, lock,
                                                                                                   fetch, entity);
  self->evaluateExpression(expression);
  self->setAttributesToFetch(attributes);
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidSelectAttributes))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:">(), self,
                   attributes, fetch, lock, entity);
}

void insertRow(OracleChannel* self, SEL, KSDictionary* row, OVEntity* entity) {
  self->evaluateExpression(expressionClassOf(self)->insertStatementForRow_entity(row, entity));
}

uint32_t updateRows(OracleChannel* self, SEL, KSDictionary* values, OVQualifier* qualifier, OVEntity* entity) {
  self->evaluateExpression(expressionClassOf(self)->updateStatementForRow_qualifier_entity(values, qualifier, entity));
  return self->_cda->rowsProcessed;
}

uint32_t deleteRows(OracleChannel* self, SEL, OVQualifier* qualifier, OVEntity* entity) {
  self->evaluateExpression(expressionClassOf(self)->deleteStatementWithQualifier_entity(qualifier, entity));
  return self->_cda->rowsProcessed;
}

KSArray* fetchRows(OracleChannel* self, SEL, OVSQLExpression* expression, KSArray* attributes) {
  OracleContext* context = contextOf(self);
  KSMutableArray* rows = KSMutableArray::class_()->array();
  context->transactionDidBegin();
  KS_DURING
    self->evaluateExpression(expression);
    self->setAttributesToFetch(attributes);
    while (KSMutableDictionary* row = self->fetchRowWithZone(self->zone())) rows->addObject(row);
  KS_HANDLER
    self->cancelFetch();
    context->transactionDidRollback();
    localException->raise();
  KS_ENDHANDLER
  self->cancelFetch();
  context->transactionDidCommit();
  return rows;
}

KSDictionary* primaryKeyForNewRow(OracleChannel* self, SEL, OVEntity* entity) {
  KSArray* keys = entity->primaryKeyAttributes();
  if (!keys || keys->count() != 1) return nil;
  KSString* text =
      KSString::class_()->stringWithFormat(str<"select %@_SEQ.nextval from dual">(), entity->primaryKeyRootName());
  KSArray* rows = self->_fetchRowsForSQLExpression_attributes(expressionClassOf(self)->expressionForString(text), keys);
  return rows->count() ? ks::as<KSDictionary>(rows->lastObject()) : nil;
}

}  // namespace

KS_REGISTER_CATEGORY(OracleChannel, Evaluation,
                     {
                         ks::method<shouldReuseLastParse>("shouldReuseLastParseForExpression:"),
                         ks::method<evaluateExpression>("evaluateExpression:"),
                         ks::method<selectAttributes>("selectAttributes:fetchSpecification:lock:entity:"),
                         ks::method<insertRow>("insertRow:forEntity:"),
                         ks::method<updateRows>("updateValues:inRowsDescribedByQualifier:entity:"),
                         ks::method<deleteRows>("deleteRowsDescribedByQualifier:entity:"),
                         ks::method<fetchRows>("_fetchRowsForSQLExpression:attributes:"),
                         ks::method<primaryKeyForNewRow>("primaryKeyForNewRowWithEntity:"),
                     });
