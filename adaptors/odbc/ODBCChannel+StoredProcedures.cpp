// The category OVStoredProcedures of ODBCChannel: stored procedures
// described from the driver's catalog for the model editor, and called
// with the ODBC call escape, every argument a bind variable, output values
// read back from their parameter columns once the call's result sets are
// consumed.
//
// An argument's column name holds its position ("00000" the return value,
// "00001"... the parameters), which orders the call's parameters. An
// argument without a direction is a column of the procedure's result set,
// not a parameter: it keeps its position but takes neither a placeholder
// nor a binding, or the call would pass one argument too many. The
// procedure's name goes into the call quoted like every table name, so a
// name holding the quote character stays one name.
#include <algorithm>
#include <vector>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCCatalogSupport.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;
using ks::str;
using odbc::catalog::text;
using odbc::channel::contextOf;
using odbc::channel::delegateAnswers;

// The method name the result check gives for the two catalog calls.
constexpr const char* kDescribing = "describeStoredProceduresForModel:";

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

KSArray* describeStoredProcedureNames(ODBCChannel* self, SEL) {
  if (self->_debug) KSLog(str<" *** [%@ describeStoredProceduresNames:]\n">(), self);
  odbc::catalog::beginFetch(self, kDescribing, "SQLProcedures", true, [](SQLHSTMT statement) {
    return SQLProcedures(statement, nullptr, 0, nullptr, 0, nullptr, 0);
  });
  KSMutableArray* names = KSMutableArray::class_()->array();
  odbc::catalog::forEachRow(self, [&](KSDictionary* row) {
    if (KSString* name = text(row, "PROCEDURE_NAME")) names->addObject(name);
  });
  return names;
}

// The directions of SQLProcedureColumns' COLUMN_TYPE.
OVParameterDirection directionOf(int32_t columnType) {
  switch (columnType) {
    case SQL_PARAM_INPUT:
      return OVInParameter;
    case SQL_PARAM_OUTPUT:
    case SQL_RETURN_VALUE:
      return OVOutParameter;
    case SQL_PARAM_INPUT_OUTPUT:
      return OVInOutParameter;
    default:
      return OVVoid;
  }
}

OVStoredProcedure* describeProcedure(ODBCChannel* self, KSString* externalName) {
  OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()
                                     ->initWithName(self->_modelObjectNameForDatabaseName(externalName))
                                     ->autorelease();
  procedure->setExternalName(externalName);
  KSString* escape = odbc::catalog::searchPatternEscape(self);
  odbc::catalog::Name pattern(self, externalName, escape);
  odbc::catalog::beginFetch(self, kDescribing, "SQLProcedureColumns", true, [&](SQLHSTMT statement) {
    return SQLProcedureColumns(statement, nullptr, 0, nullptr, 0, pattern.text(), pattern.length(), nullptr, 0);
  });
  KSMutableArray* arguments = KSMutableArray::class_()->array();
  odbc::catalog::NameRegistry names;
  int position = 1;
  odbc::catalog::forEachRow(self, [&](KSDictionary* row) {
    // Unescaped, the procedure's name matched others' too.
    if (!escape) {
      KSString* name = text(row, "PROCEDURE_NAME");
      if (!name || !name->isEqualToString(externalName)) return;
    }
    int32_t columnType = odbc::catalog::number(row, "COLUMN_TYPE");
    if (columnType == SQL_RETURN_VALUE) position = 0;
    // A return value and a result column come without a column name; an
    // empty attribute name would make the procedure unusable.
    KSString* column = text(row, "COLUMN_NAME");
    KSString* name = column && column->length() ? self->_modelObjectNameForDatabaseName(column)
                     : columnType == SQL_RETURN_VALUE ? str<"returnValue">()
                                                      : format(str<"argument%d">(), position);
    OVAttribute* argument = odbc::catalog::attributeFromRow(self, names.take(name), row);
    argument->setParameterDirection(directionOf(columnType));
    argument->setColumnName(format(str<"%05d">(), position));
    arguments->addObject(argument);
    position++;
  });
  procedure->setArguments(arguments);
  return procedure;
}

void addStoredProceduresNamed(ODBCChannel* self, SEL, KSArray* names, OVModel* model) {
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++)
    model->addStoredProcedure(describeProcedure(self, ks::as<KSString>(names->objectAtIndex(i))));
}

bool beforeByColumnName(OVAttribute* a, OVAttribute* b) {
  KSString* left = a->columnName();
  KSString* right = b->columnName();
  if (!left || !right) return !left && right;
  return left->compare(right) == KSOrderedAscending;
}

// The procedure's external name quoted as the SQL of its model quotes
// names; a procedure outside any model is quoted as the adaptor's data
// source asks.
KSString* quotedName(ODBCChannel* self, OVStoredProcedure* procedure) {
  OVModel* model = procedure->model();
  if (!model) {
    ODBCAdaptor* adaptor = ks::as<ODBCAdaptor>(self->_context->adaptor());
    adaptor->driverInfo();  // fills the adaptor's connection dictionary
    model = OVModel::class_()->alloc()->init()->autorelease();
    model->setConnectionDictionary(adaptor->connectionDictionary());
  }
  // An expression reads the quote from its entity's model.
  OVEntity* standIn = OVEntity::class_()->alloc()->init()->autorelease();
  standIn->_setModel(model);
  OVSQLExpression* names = ODBCSQLExpression::class_()->alloc()->initWithEntity(standIn)->autorelease();
  return names->sqlStringForSchemaObjectName(procedure->externalName());
}

void forgetBindings(ODBCChannel* self) {
  KSRelease(self->_storedProcedureBindings);
  self->_storedProcedureBindings = nil;
}

void executeStoredProcedure(ODBCChannel* self, SEL, OVStoredProcedure* procedure, KSDictionary* values) {
  KSArray* list = procedure->arguments();
  std::vector<OVAttribute*> arguments;
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++)
    arguments.push_back(ks::as<OVAttribute>(list->objectAtIndex(i)));
  std::stable_sort(arguments.begin(), arguments.end(), beforeByColumnName);
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldExecuteStoredProcedure))
    if (KSDictionary* replaced = ks::send<KSDictionary*>(
            self->_delegate, sel<"adaptorChannel:shouldExecuteStoredProcedure:withValues:">(), self, procedure, values))
      values = replaced;
  if (self->_debug) KSLog(str<" *** %@ executeStoredProcedure:%@ withValues:%@">(), self, procedure, values);

  OVSQLExpression* expression =
      ks::asClass<OVSQLExpression>(ODBCSQLExpression::class_())->expressionForString(str<"">());
  KSMutableString* parameters = KSMutableString::class_()->string();
  bool returnValue = false;
  for (OVAttribute* argument : arguments) {
    if (argument->parameterDirection() == OVVoid) continue;
    KSString* column = argument->columnName();
    if (column && column->intValue() == 0)
      returnValue = true;
    else
      parameters->appendString(parameters->length() ? str<", ?">() : str<"?">());
    id value = values ? values->objectForKey(argument->name()) : nil;
    expression->addBindVariableDictionary(
        expression->bindVariableDictionaryForAttribute_value(argument, value ? value : OVNull::class_()->null()));
  }
  expression->setStatement(format(str<"{ %@call %@%@ }">(), returnValue ? str<"? = ">() : str<"">(),
                                  quotedName(self, procedure),
                                  parameters->length() ? format(str<"(%@)">(), parameters) : str<"">()));
  // A call that fails has no values to answer, the last call's least of all.
  forgetBindings(self);
  self->evaluateExpression(expression);
  if (self->_flags.fetchInProgress) self->_flags.isFetchingStoredProc = 1;
  self->_storedProcedureBindings = KSRetain(expression->bindVariableDictionaries());
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidExecuteStoredProcedure))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didExecuteStoredProcedure:withValues:">(), self, procedure,
                   values);
}

KSDictionary* returnValues(ODBCChannel* self, SEL cmd) {
  if (self->_flags.isFetchingStoredProc) return nil;
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldConstructStoredProcedureReturnValues))
    if (KSDictionary* answered = ks::send<KSDictionary*>(
            self->_delegate, sel<"adaptorChannelShouldConstructStoredProcedureReturnValues:">(), self))
      return answered;
  KSArray* bindings = self->_storedProcedureBindings;
  KSMutableDictionary* returned = nil;
  if (bindings) {
    SQLRETURN rc = SQLMoreResults(self->odbcStatement());
    if (rc != SQL_NO_DATA_FOUND) odbc::check(rc, contextOf(self), self, self, sel_getName(cmd), "SQLMoreResults");
    returned = KSMutableDictionary::class_()->dictionary();
    for (uint32_t i = 0, n = bindings->count(); i < n; i++) {
      KSDictionary* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
      OVAttribute* argument = ks::as<OVAttribute>(binding->objectForKey(OVBindVariableAttributeKey));
      OVParameterDirection direction = argument->parameterDirection();
      if (direction != OVOutParameter && direction != OVInOutParameter) continue;
      // A call the delegate refused bound nothing.
      ODBCColumn* column = ks::as<ODBCColumn>(binding->objectForKey(OVBindVariableColumnKey));
      if (!column) continue;
      id value = column->fetchWithZone(nullptr);
      returned->setObject_forKey(value, argument->name());
      // Owned by the caller, except the shared null object.
      if (!ks::rootFace(value)->isKindOfClass(OVNull::class_())) KSRelease(value);
    }
  }
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldReturnValuesForStoredProcedure))
    if (KSDictionary* answered = ks::send<KSDictionary*>(
            self->_delegate, sel<"adaptorChannel:shouldReturnValuesForStoredProcedure:">(), self, returned))
      return answered;
  forgetBindings(self);
  return returned;
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCChannel, OVStoredProcedures,
                     {
                         ks::method<describeStoredProcedureNames>("describeStoredProcedureNames"),
                         ks::method<addStoredProceduresNamed>("addStoredProceduresNamed:toModel:"),
                         ks::method<executeStoredProcedure>("executeStoredProcedure:withValues:"),
                         ks::method<returnValues>("returnValuesForLastStoredProcedureInvocation"),
                     });
