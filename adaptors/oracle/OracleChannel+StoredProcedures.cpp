// The category OVStoredProcedures of OracleChannel: a model's stored
// procedure run as an anonymous block that calls it with named arguments,
// every argument a bind variable, and the out values read back from their
// bound columns. A REFCURSOR argument's cursor is swapped in after the
// call, so the caller fetches its rows through the ordinary operations.
//
// The procedure's external name (up to owner, package and procedure) and
// its arguments' column names go into the block as plain identifiers or
// quoted; an argument's name, which names its bind variable, must be a
// plain identifier.
//
// The call's bind dictionaries (each holding its column) are kept in
// _storedProcedureBindings until the next call: the channel's own
// _bindVariables belong to whatever statement it parsed last, so a fetch or
// any other statement after the call would otherwise answer that
// statement's values as the procedure's.
#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/_OracleChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;
using ks::str;
using oracle::channel::delegateAnswers;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

bool isCursor(OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  return type && type->isEqualToString(str<"REFCURSOR">());
}

void forgetBindings(OracleChannel* self) {
  KSRelease(self->_storedProcedureBindings);
  self->_storedProcedureBindings = nil;
}

void executeStoredProcedure(OracleChannel* self, SEL cmd, OVStoredProcedure* procedure, KSDictionary* values) {
  KSString* externalName = procedure ? procedure->externalName() : nil;
  if (!externalName || externalName->length() == 0)
    ov::adaptor::fail(KSInvalidArgumentException, self, cmd, "%@ -- %@ 0x%x: the procedure %@ has no external name",
                      procedure ? procedure->name() : nil);
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldExecuteStoredProcedure))
    if (KSDictionary* replaced = ks::send<KSDictionary*>(
            self->_delegate, sel<"adaptorChannel:shouldExecuteStoredProcedure:withValues:">(), self, procedure, values))
      values = replaced;
  if (self->_debug) KSLog(str<" *** %@ executeStoredProcedure:%@ withValues:%@">(), self, procedure, values);

  KSArray* arguments = procedure->arguments();
  KSMutableString* list = KSMutableString::class_()->string();
  KSMutableArray* bindings = KSMutableArray::class_()->array();
  OVAttribute* result = nil;
  KSString* cursorName = nil;
  for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; i++) {
    auto* argument = ks::as<OVAttribute>(arguments->objectAtIndex(i));
    KSString* name = argument->name();
    // The name becomes the bind variable, which the server takes unquoted only.
    if (!oracle::channel::isPlainIdentifier(name))
      ov::adaptor::fail(KSInvalidArgumentException, self, cmd,
                        "%@ -- %@ 0x%x: the argument name %@ of the procedure %@ is no name a bind variable can take",
                        name, procedure->name());
    if (name->isEqualToString(str<"returnValue">())) {
      result = argument;
    } else {
      KSString* column = argument->columnName();
      if (!column || column->length() == 0) column = name;
      if (list->length()) list->appendString(str<", ">());
      list->appendString(format(str<"%@ => :%@">(), oracle::channel::sqlObjectName(column, 1), name));
    }
    id value = values ? values->objectForKey(name) : nil;
    if (!value || isCursor(argument)) value = OVNull::class_()->null();
    if (isCursor(argument)) cursorName = name;
    KSMutableDictionary* binding = KSMutableDictionary::class_()->dictionaryWithCapacity(5);
    binding->setObject_forKey(name, OVBindVariableNameKey);
    binding->setObject_forKey(format(str<":%@">(), name), OVBindVariablePlaceHolderKey);
    binding->setObject_forKey(argument, OVBindVariableAttributeKey);
    binding->setObject_forKey(value, OVBindVariableValueKey);
    bindings->addObject(binding);
  }
  KSString* prefix = result ? format(str<":%@ :=">(), result->name()) : str<"">();
  KSString* argumentList = list->length() ? format(str<"( %@ )">(), list) : str<"">();
  OVSQLExpression* expression = ks::asClass<OVSQLExpression>(OracleSQLExpression::class_())
                                    ->expressionForString(format(str<"begin %@ %@ %@; end;">(), prefix,
                                                                 oracle::channel::sqlObjectName(externalName, 3),
                                                                 argumentList));
  for (uint32_t i = 0, n = bindings->count(); i < n; i++)
    expression->addBindVariableDictionary(ks::as<KSDictionary>(bindings->objectAtIndex(i)));

  // A call that fails has no values to answer, the last call's least of all.
  forgetBindings(self);
  self->evaluateExpression(expression);
  // The channel's own copies: they hold the columns the call bound.
  // A call the delegate refused parsed nothing: the bindings left are
  // another statement's.
  KSString* parsed = self->_lastStatementParsed;
  if (self->_bindVariables && parsed && parsed->isEqualToString(expression->statement()))
    self->_storedProcedureBindings = KSRetain(KSArray::class_()->arrayWithArray(self->_bindVariables));
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidExecuteStoredProcedure))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didExecuteStoredProcedure:withValues:">(), self, procedure,
                   values);
  if (!cursorName || !self->_storedProcedureBindings) return;
  // Of several cursor arguments, the last.
  for (uint32_t i = self->_storedProcedureBindings->count(); i-- > 0;) {
    auto* binding = ks::as<KSDictionary>(self->_storedProcedureBindings->objectAtIndex(i));
    if (!cursorName->isEqualToString(ks::as<KSString>(binding->objectForKey(OVBindVariableNameKey)))) continue;
    auto* column = ks::as<OracleRefCursorColumn>(binding->objectForKey(OVBindVariableColumnKey));
    self->swapInReturnedCursor(column->cursorFromColumn());
    return;
  }
}

KSDictionary* returnValues(OracleChannel* self, SEL) {
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldConstructStoredProcedureReturnValues))
    if (KSDictionary* answered = ks::send<KSDictionary*>(
            self->_delegate, sel<"adaptorChannelShouldConstructStoredProcedureReturnValues:">(), self))
      return answered;
  KSArray* bindings = self->_storedProcedureBindings;
  KSMutableDictionary* returned = nil;
  if (bindings) {
    returned = KSMutableDictionary::class_()->dictionary();
    for (uint32_t i = 0, n = bindings->count(); i < n; i++) {
      auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
      auto* argument = ks::as<OVAttribute>(binding->objectForKey(OVBindVariableAttributeKey));
      OVParameterDirection direction = argument->parameterDirection();
      if (isCursor(argument) || (direction != OVOutParameter && direction != OVInOutParameter)) continue;
      auto* column = ks::as<OracleColumn>(binding->objectForKey(OVBindVariableColumnKey));
      if (!column) continue;
      id value = column->fetchFromIndex_zone(0, nullptr);
      returned->setObject_forKey(value ? value : OVNull::class_()->null(), argument->name());
      KSRelease(value);
    }
  }
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldReturnValuesForStoredProcedure))
    if (KSDictionary* answered = ks::send<KSDictionary*>(
            self->_delegate, sel<"adaptorChannel:shouldReturnValuesForStoredProcedure:">(), self, returned))
      return answered;
  return returned;
}

}  // namespace

KS_REGISTER_CATEGORY(OracleChannel, OVStoredProcedures,
                     {
                         ks::method<executeStoredProcedure>("executeStoredProcedure:withValues:"),
                         ks::method<returnValues>("returnValuesForLastStoredProcedureInvocation"),
                     });
