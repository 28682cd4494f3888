// ODBCChannel evaluating statements: binding an expression's variables,
// running it in the caller's transaction or in one of its own, and the
// select and save operations built on it. beganTransaction is set exactly
// while the channel owns the open transaction: a statement without rows
// commits it on return, a failing one rolls it back before the exception
// leaves, and a result set keeps it until its fetch ends.
//
// A save runs one text row after row, and a page reads its rows with one
// text request after request: the same text with parameters of the same
// attributes, inside the caller's transaction, is prepared on its second
// run and only executed from then on (a SELECT's result set is closed at
// the end of its fetch, which leaves the prepared text on the handle), and the parameter columns of
// one binding serve the next, bound again only where what they hand the
// driver changes. Anything else the handle runs, a failure or the end of
// the transaction forgets the prepared text; the handle handed out, a
// failure or closing forgets the bound parameters. Where the driver keeps
// prepared statements past a commit and a rollback, the end of a
// transaction forgets nothing and the text is reused in any transaction,
// the channel's own ones too (the key table's claims, one per key).
//
// Building each row's insert expression cost more than running it, only
// to find the same text: a row that repeats the insert which made the kept
// text (ODBCChannel+KeptInsert.cpp) takes its values straight into the
// kept parameter columns and runs that text. Nothing can see the difference
// only while every hook it passes by is this class's own, no delegate hears
// the evaluation and no debug line is due; otherwise each row builds its
// expression. A failing row builds its expression then, so it reports as
// it always did.
//
// A page's select is written the same each time too: the text of a select
// that bound nothing is kept (ODBCChannel+KeptSelect.cpp) and run again,
// with no expression made, while the model and the runtime's dispatch are
// as they were and nobody listens.
#include <cstring>

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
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
#include "ovaccess/model/OVModelChangeCount.h"
#include "ovcontrol/OVFetch.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using odbc::channel::contextOf;
using odbc::channel::delegateAnswers;
using odbc::channel::forgetBoundParameters;
using odbc::channel::forgetKeptInsert;
using odbc::channel::forgetReusableStatement;
using odbc::channel::keepInsert;
using odbc::channel::repeatsKeptInsert;

// A column of the last binding serves the same attribute at the same place
// again: its buffer is rewritten by the next value, and the attribute's SQL
// type it worked out is kept. A long column is made anew, as it resizes and
// rebinds its buffer to the value it takes.
ODBCColumn* reusableColumn(KSMutableArray* previous, uint32_t i, OVAttribute* attribute, bool* sameAttribute) {
  if (!previous || i >= previous->count()) return nil;
  ODBCColumn* column = ks::as<ODBCColumn>(previous->objectAtIndex(i));
  if (column->_attribute != attribute) return nil;
  *sameAttribute = true;
  return column->isKindOfClass(ODBCLongByteColumn::class_()) ? nil : column;
}

void bindInputVariables(ODBCChannel* self, SEL cmd, KSArray* bindings) {
  SQLHSTMT statement = self->_statement;
  uint32_t n = bindings->count();
  KSMutableArray* previous = self->_inputColumns;
  // As many parameters as the handle holds from the last binding: each one
  // is bound again only where it changes, so nothing is reset. Otherwise
  // every parameter goes and each column binds anew.
  bool keepBound = self->_flags.parametersBound && (previous ? previous->count() : 0) == n;
  self->_flags.parametersBound = 0;
  // The columns may now carry other attributes than the kept insert's.
  forgetKeptInsert(self);
  if (!keepBound)
    odbc::check(SQLFreeStmt(statement, SQL_RESET_PARAMS), contextOf(self), self, self, sel_getName(cmd),
                "SQLFreeStmt");
  bool same = previous ? previous->count() == n : n == 0;
  // While every column is the one of the last binding at its place, the
  // last binding's list serves again; the first that is not starts a new one.
  bool samePrevious = previous && previous->count() == n;
  KSMutableArray* columns = nil;
  if (!samePrevious && n > 0) columns = KSMutableArray::class_()->alloc()->initWithCapacity(n);
  // Kept until the end: a failing value leaves no half-made list behind.
  self->_inputColumns = nil;
  KS_DURING
    for (uint32_t i = 0; i < n; i++) {
      KSMutableDictionary* binding = ks::as<KSMutableDictionary>(bindings->objectAtIndex(i));
      OVAttribute* attribute = ks::as<OVAttribute>(binding->objectForKey(OVBindVariableAttributeKey));
      bool sameAttribute = false;
      ODBCColumn* column = reusableColumn(previous, i, attribute, &sameAttribute);
      same = same && sameAttribute;
      bool made = !column;
      if (made) column = ODBCColumn::class_()->alloc()->initWithAttribute_channel(attribute, self);
      else column->_parameterHeld = keepBound ? YES : NO;
      if (samePrevious && made) {
        samePrevious = false;
        columns = KSMutableArray::class_()->alloc()->initWithCapacity(n);
        for (uint32_t j = 0; j < i; j++) columns->addObject(previous->objectAtIndex(j));
      }
      if (columns) columns->addObject(column);
      if (made) KSRelease(column);
      // The dictionary keeps the column, and with it the parameter's buffer,
      // for as long as the expression lives.
      binding->setObject_forKey(column, OVBindVariableColumnKey);
      // Bound before the value: a long column may rebind a buffer its value outgrows.
      column->bindAttribute_forInputColumn_ofStatement(attribute, i + 1, statement);
      column->takeInputValue(binding->objectForKey(OVBindVariableValueKey));
    }
  KS_HANDLER
    KSRelease(columns);
    KSRelease(previous);
    self->_flags.sameInputAttributes = 0;
    localException->raise();
  KS_ENDHANDLER
  if (samePrevious) {
    columns = previous;
  } else {
    KSRelease(previous);
  }
  self->_inputColumns = columns;
  self->_flags.sameInputAttributes = same ? 1 : 0;
  self->_flags.parametersBound = 1;
}

// Runs the statement text, sending each long value the driver asks for at
// execution time; answers the statement's result. A text run again is
// prepared once and then only executed; should the driver refuse to
// prepare it, it runs directly as the first time. The text's bytes are
// asked for only when the driver is handed them: a prepared text, run row
// after row, would otherwise cost two sends and the cache lines of the
// data object each time.
SQLRETURN execute(ODBCChannel* self, KSData* text, bool again) {
  SQLHSTMT statement = self->_statement;
  auto bytes = [text] { return static_cast<SQLCHAR*>(const_cast<void*>(text->bytes())); };
  auto length = [text] { return static_cast<SQLINTEGER>(text->length()); };
  if (again && !self->_flags.isPrepared)
    self->_flags.isPrepared = SQL_SUCCEEDED(SQLPrepare(statement, bytes(), length()));
  SQLRETURN rc =
      again && self->_flags.isPrepared ? SQLExecute(statement) : SQLExecDirect(statement, bytes(), length());
  if (rc != SQL_NEED_DATA) return rc;
  SQLPOINTER token = nullptr;
  rc = SQLParamData(statement, &token);
  while (rc == SQL_NEED_DATA) {
    // The token is what the column handed the driver as its value pointer: itself.
    ks::as<ODBCLongByteColumn>(static_cast<id>(token))->putLongData();
    rc = SQLParamData(statement, &token);
  }
  return rc;
}

// Whether text repeats the statement kept for reuse with parameters of the
// same attributes, in the transaction that statement ran in, or in any
// transaction when the driver keeps prepared statements past their end.
bool repeatsReusableStatement(ODBCChannel* self, ODBCContext* context, KSData* text) {
  KSData* kept = self->_reusableText;
  if (!kept || !self->_flags.sameInputAttributes) return false;
  if (!context->_preparedOutlivesTransactions &&
      (self->_reusableTransactions != context->_transactionsEnded || context->transactionNestingLevel() == 0))
    return false;
  uint32_t length = text->length();
  return kept->length() == length && std::memcmp(kept->bytes(), text->bytes(), length) == 0;
}

void rollbackOwnTransaction(ODBCChannel* self, ODBCContext* context) {
  if (!self->_flags.beganTransaction) return;
  self->_flags.beganTransaction = 0;
  context->rollbackTransaction();
}

// Raises, or only reports a warning, for a statement that did not succeed
// outright; failed() answers the expression the reason names.
template <class Failed>
void reportExecution(ODBCChannel* self, SEL cmd, ODBCContext* context, SQLRETURN rc, Failed failed) {
  if (rc != SQL_SUCCESS)
    context->odbcErrorWithChannel_string_raise(
        self,
        ks::format("SQLExecDirect in -[%@ %@(%@)] ", KSStringFromClass(self->isa), KSStringFromSelector(cmd),
                   ks::rootFace(failed())->description()),
        rc != SQL_SUCCESS_WITH_INFO);
}

// What evaluateExpression: does once the parameters are bound: unbinds any
// result columns set on the handle, runs text in the caller's transaction
// or in one of its own, starts the fetch of a result set or keeps the row
// count, and keeps the text. A failure reports with the description of the
// expression failed() answers, asked for only then, and leaves nothing kept.
// A select that reads alone (one of this library's, with no lock) runs in
// its own transaction with the connection committing each statement
// (odbc::context::commitEachStatement); every other statement with
// automatic commit off.
template <class Failed>
void runBound(ODBCChannel* self, SEL cmd, ODBCContext* context, KSData* text, bool again, bool readsAlone,
              Failed failed) {
  SQLHSTMT statement = self->_statement;
  const char* method = sel_getName(cmd);
  odbc::context::useManualCommit(context, self, method);
  // The same text reads the same columns, whose bindings the handle keeps.
  if (!again || !self->_flags.resultColumnsBound) {
    self->_flags.resultColumnsBound = 0;
    odbc::check(SQLFreeStmt(statement, SQL_UNBIND), context, self, self, method, "SQLFreeStmt");
  }
  self->_flags.beganTransaction = 0;
  if (context->transactionNestingLevel() == 0) {
    context->beginTransaction();
    self->_flags.beganTransaction = 1;
    if (readsAlone) odbc::context::commitEachStatement(context);
  }
  self->_rowsProcessedCount = 0;
  KS_DURING
    reportExecution(self, cmd, context, execute(self, text, again), failed);
    SQLSMALLINT columns = 0;
    odbc::check(SQLNumResultCols(statement, &columns), context, self, self, method, "SQLNumResultCols");
    if (columns > 0) {
      self->_beginFetch();
    } else {
      SQLLEN rows = 0;
      odbc::check(SQLRowCount(statement, &rows), context, self, self, method, "SQLRowCount");
      self->_rowsProcessedCount = rows > 0 ? static_cast<uint32_t>(rows) : 0;
      if (self->_debug) KSLog(ks::str<" *** %@ %d rows processed\n">(), self, static_cast<int>(rows));
    }
    if (!again) self->_reusableText = KSRetain(text);
    self->_reusableTransactions = context->_transactionsEnded;
  KS_HANDLER
    forgetReusableStatement(self);
    forgetBoundParameters(self);
    // Read the diagnostics first: ending the transaction may clear them.
    rollbackOwnTransaction(self, context);
    localException->raise();
  KS_ENDHANDLER
}

void commitOwnTransaction(ODBCChannel* self, ODBCContext* context) {
  if (!self->_flags.beganTransaction || self->_flags.fetchInProgress) return;
  self->_flags.beganTransaction = 0;
  context->commitTransaction();
}

void evaluateExpression(ODBCChannel* self, SEL cmd, OVSQLExpression* expression) {
  if (self->_flags.fetchInProgress)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: illegal attempt to evaluateExpression while a fetch is in progress");
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldEvaluateExpression) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldEvaluateExpression:">(), self, expression))
    return;
  ODBCContext* context = contextOf(self);
  KSString* statementText = expression->statement();
  KSData* text = statementText->dataUsingEncoding(context->adaptor()->databaseEncoding());
  if (!text)
    ov::adaptor::fail(KSInvalidArgumentException, self, cmd,
                      "%@ -- %@ 0x%x: attempt to evaluate SQL statement that contains characters that can not be "
                      "converted to target database encoding: %@",
                      statementText);
  if (self->_debug) KSLog(ks::str<" *** [%@ evaluateExpression: %@]\n">(), self, expression);
  // Set by this class's binding only: bindings made otherwise prepare nothing.
  self->_flags.sameInputAttributes = 0;
  self->_bindInputVariablesWithBindings(expression->bindVariableDictionaries());
  bool again = repeatsReusableStatement(self, context, text);
  if (!again) forgetReusableStatement(self);
  runBound(self, cmd, context, text, again, false, [expression] { return expression; });
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidEvaluateExpression))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didEvaluateExpression:">(), self, expression);
  commitOwnTransaction(self, context);
}

Class expressionClassOf(ODBCChannel* self) { return self->_context->adaptor()->expressionClass(); }

// Whether an evaluation can be shortened without anyone seeing it: no
// delegate hears it and no debug line is due.
bool nobodyListens(ODBCChannel* self) {
  return !self->_debug && !delegateAnswers(self, OVAdaptorChannel::kDelegateShouldEvaluateExpression) &&
         !delegateAnswers(self, OVAdaptorChannel::kDelegateDidEvaluateExpression);
}

// Whether the channel's class evaluates and binds by this file's methods,
// which a kept select's text is run by without its expression.
bool runsOwnEvaluation(Class cls) {
  return class_lookupMethod(cls, sel<"evaluateExpression:">()) == reinterpret_cast<IMP>(evaluateExpression) &&
         class_lookupMethod(cls, sel<"_bindInputVariablesWithBindings:">()) ==
             reinterpret_cast<IMP>(bindInputVariables);
}

// The kept select's text run as evaluateExpression: runs the expression it
// came from, which bound nothing and which nobody hears evaluated; a failure
// reports with that expression, made anew. Without a lock it reads alone.
template <class Failed>
void runKeptSelect(ODBCChannel* self, ODBCContext* context, KSData* text, BOOL lock, Failed failed) {
  self->_flags.sameInputAttributes = 0;
  bindInputVariables(self, sel<"_bindInputVariablesWithBindings:">(), nullptr);
  bool again = repeatsReusableStatement(self, context, text);
  if (!again) forgetReusableStatement(self);
  runBound(self, sel<"evaluateExpression:">(), context, text, again, !lock, failed);
  commitOwnTransaction(self, context);
}

void selectAttributes(ODBCChannel* self, SEL, KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                      OVEntity* entity) {
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldSelectAttributes) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:">(),
                      self, attributes, fetch, lock, entity))
    return;
  auto* expressions = ks::asClass<OVSQLExpression>(expressionClassOf(self));
  KSString* query = entity->externalQuery();
  if (query && !fetch->qualifier()) {
    self->evaluateExpression(expressions->expressionForString(query));
  } else {
    // Both counts are read before the text is made: an edit made meanwhile
    // leaves the kept text behind them.
    uint64_t changes = ov::modelChangeCount();
    uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    bool quiet = nobodyListens(self) && !self->_flags.fetchInProgress;
    KSData* kept =
        quiet ? odbc::channel::keptSelectText(self, attributes, fetch, lock, entity, changes, generation) : nil;
    if (kept) {
      runKeptSelect(self, contextOf(self), kept, lock, [=] {
        return expressions->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, lock, fetch,
                                                                                         entity);
      });
    } else {
      OVSQLExpression* expression =
          expressions->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, lock, fetch, entity);
      self->evaluateExpression(expression);
      // What ran is the expression's text, now the reusable one.
      if (quiet && runsOwnEvaluation(self->isa))
        odbc::channel::keepSelect(self, attributes, fetch, lock, entity, expression, self->_reusableText, changes,
                                  generation);
    }
  }
  self->setAttributesToFetch(attributes);
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidSelectAttributes))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:">(), self,
                   attributes, fetch, lock, entity);
}

void insertRow(ODBCChannel* self, SEL, KSDictionary* row, OVEntity* entity);

// Whether an insert's road can be shortened without anyone seeing it: the
// hooks a row passes through are this class's own (an override is sent
// every row's expression), the expressions are of ODBCSQLExpression itself,
// and nobody listens.
bool runsOwnHooks(Class cls) {
  return runsOwnEvaluation(cls) &&
         class_lookupMethod(cls, sel<"insertRow:forEntity:">()) == reinterpret_cast<IMP>(insertRow);
}

bool insertsUnobserved(ODBCChannel* self) {
  return nobodyListens(self) && runsOwnHooks(self->isa) && expressionClassOf(self) == ODBCSQLExpression::class_();
}

// The same while an insert is kept: the class is looked at again only once
// the runtime's dispatch may have changed since it last was. The count is
// read before the look, so a change made during it shows at the next row.
bool keptInsertUnobserved(ODBCChannel* self) {
  if (!nobodyListens(self)) return false;
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (!odbc::channel::keptHooksChecked(self, generation)) {
    if (!runsOwnHooks(self->isa)) return false;
    odbc::channel::noteKeptHooksChecked(self, generation);
  }
  return expressionClassOf(self) == ODBCSQLExpression::class_();
}

// Whether the kept text can run again now: its parameters are still bound
// on the handle and it ran in the caller's transaction, which still lasts.
bool keptTextRunsAgain(ODBCChannel* self, ODBCContext* context) {
  return self->_reusableText && self->_flags.parametersBound && !self->_flags.fetchInProgress &&
         self->_reusableTransactions == context->_transactionsEnded && context->transactionNestingLevel() > 0;
}

// Whether the kept text is expression's, converted as evaluateExpression: does.
bool keptTextIs(ODBCChannel* self, ODBCContext* context, OVSQLExpression* expression) {
  KSData* text = expression->statement()->dataUsingEncoding(context->adaptor()->databaseEncoding());
  KSData* kept = self->_reusableText;
  return text && kept->length() == text->length() && std::memcmp(kept->bytes(), text->bytes(), text->length()) == 0;
}

// The kept insert once more, with values taken in order into the kept
// columns as binding them would, and run as evaluateExpression: runs it, in
// the caller's transaction. What runBound does besides is known here: the
// handle has run nothing but the kept insert since it bound no result
// column, and an insert has no result set.
void insertKeptRow(ODBCChannel* self, ODBCContext* context, KSDictionary* row, OVEntity* entity, const id* values) {
  SEL cmd = sel<"evaluateExpression:">();
  odbc::context::useManualCommit(context, self, sel_getName(cmd));
  KS_DURING
    odbc::channel::takeKeptValues(self, values);
    self->_rowsProcessedCount = 0;
    reportExecution(self, cmd, context, execute(self, self->_reusableText, true), [self, row, entity] {
      return ks::asClass<OVSQLExpression>(expressionClassOf(self))->insertStatementForRow_entity(row, entity);
    });
    SQLLEN rows = 0;
    odbc::check(SQLRowCount(self->_statement, &rows), context, self, self, sel_getName(cmd), "SQLRowCount");
    self->_rowsProcessedCount = rows > 0 ? static_cast<uint32_t>(rows) : 0;
  KS_HANDLER
    // A column may hold this row's value or the last one's.
    forgetReusableStatement(self);
    forgetBoundParameters(self);
    localException->raise();
  KS_ENDHANDLER
}

void insertRow(ODBCChannel* self, SEL, KSDictionary* row, OVEntity* entity) {
  ODBCContext* context = contextOf(self);
  id values[odbc::channel::kKeptInsertWidth];
  if (self->_keptInsert && keptTextRunsAgain(self, context) && keptInsertUnobserved(self) &&
      repeatsKeptInsert(self, row, entity, values)) {
    insertKeptRow(self, context, row, entity, values);
    return;
  }
  bool unobserved = insertsUnobserved(self);
  OVSQLExpression* expression =
      ks::asClass<OVSQLExpression>(expressionClassOf(self))->insertStatementForRow_entity(row, entity);
  self->evaluateExpression(expression);
  // Only an insert that bound every value can be repeated without its text.
  KSArray* bindings = expression->bindVariableDictionaries();
  if (unobserved && row && bindings && bindings->count() == row->count() && keptTextRunsAgain(self, context) &&
      keptTextIs(self, context, expression))
    keepInsert(self, row, entity, expression);
}

uint32_t updateRows(ODBCChannel* self, SEL, KSDictionary* values, OVQualifier* qualifier, OVEntity* entity) {
  self->evaluateExpression(ks::asClass<OVSQLExpression>(expressionClassOf(self))
                               ->updateStatementForRow_qualifier_entity(values, qualifier, entity));
  return self->_rowsProcessedCount;
}

uint32_t deleteRows(ODBCChannel* self, SEL, OVQualifier* qualifier, OVEntity* entity) {
  self->evaluateExpression(
      ks::asClass<OVSQLExpression>(expressionClassOf(self))->deleteStatementWithQualifier_entity(qualifier, entity));
  return self->_rowsProcessedCount;
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCChannel, Evaluation,
                     {
                         ks::method<bindInputVariables>("_bindInputVariablesWithBindings:"),
                         ks::method<evaluateExpression>("evaluateExpression:"),
                         ks::method<selectAttributes>("selectAttributes:fetchSpecification:lock:entity:"),
                         ks::method<insertRow>("insertRow:forEntity:"),
                         ks::method<updateRows>("updateValues:inRowsDescribedByQualifier:entity:"),
                         ks::method<deleteRows>("deleteRowsDescribedByQualifier:entity:"),
                     });
