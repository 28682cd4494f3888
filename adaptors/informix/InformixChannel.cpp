// The life of an InformixChannel and its statements: init, dealloc, opening
// and closing, evaluating an expression with its bind variables, the
// isolation level of a locking select and the error raise. A statement run
// outside any transaction runs in one the channel begins in the context's
// books (_beganTransaction) and ends when the statement, or its fetch,
// ends.
#include "adaptors/informix/InformixChannel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/InformixColumn.h"
#include "adaptors/informix/_InformixChannelSupport.h"
#include "adaptors/informix/_InformixSQLSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"

namespace {

using informix::channel::contextOf;
using informix::channel::delegateAnswers;
using informix::channel::endOwnTransaction;
using ks::sel;
using ks::str;

constexpr int32_t kSelect = 0;
constexpr int32_t kSelectInto = 2;
constexpr int32_t kInsert = 4;
constexpr int32_t kUpdate = 7;
constexpr int32_t kDelete = 33;
constexpr int32_t kExecuteProcedure = 56;

InformixChannel* initWithInformixContext(InformixChannel* self, SEL, InformixContext* context) {
  self = ks::as<InformixChannel>(ks::sendSuper<id>(&InformixChannel::_obrt_class, self,
                                                   sel<"initWithAdaptorContext:">(), context));
  if (!self) return nil;
  std::memset(&self->_cursor, 0, sizeof self->_cursor);
  self->_selectedColumns = KSMutableArray::class_()->alloc()->init();
  self->_fetchBufferLength = 4 * static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  self->_rowCapacity = 0;
  self->_connection = context->connection();
  return self;
}

void dealloc(InformixChannel* self, SEL) {
  if (self->_opened) self->closeChannel();
  KSRelease(self->_selectedColumns);
  KSRelease(self->_selectedAttributes);
  KSRelease(self->_currentExpression);
  KSRelease(self->_currentProcedure);
  free_sqlda_ptr(&self->_cursor.sqlda_ptr, &self->_cursor.flags);
  ks::sendSuper<void>(&InformixChannel::_obrt_class, self, sel<"dealloc">());
}

void openChannel(InformixChannel* self, SEL) {
  if (self->_opened) return;
  InformixContext* context = contextOf(self);
  context->informixChannelWillOpen(self);
  self->_opened = 1;
  self->_connection = context->connection();
}

void closeChannel(InformixChannel* self, SEL) {
  if (!self->_opened) return;
  if (self->_fetchInProgress) self->cancelFetch();
  self->_opened = 0;
  contextOf(self)->informixChannelDidClose(self);
}

BOOL isOpen(InformixChannel* self, SEL) { return self->_opened ? YES : NO; }
BOOL isFetchInProgress(InformixChannel* self, SEL) { return self->_fetchInProgress ? YES : NO; }
informix_cursor* cursorDataArea(InformixChannel* self, SEL) { return self->_opened ? &self->_cursor : nullptr; }
uint32_t fetchBufferLength(InformixChannel* self, SEL) { return self->_fetchBufferLength; }
void setFetchBufferLength(InformixChannel* self, SEL, uint32_t length) { self->_fetchBufferLength = length; }

void forgetExpression(InformixChannel* self) {
  KSRelease(self->_currentExpression);
  self->_currentExpression = nil;
}

// ---- Errors

void raiseError(InformixChannel* self, SEL) {
  endOwnTransaction(self, false);
  KSString* extra = nil;
  if (self->_currentExpression) {
    KSString* statement = ks::as<OVSQLExpression>(self->_currentExpression)->statement();
    int32_t offset = fnsqlca()->sqlerrd[4];
    if (statement && offset > 0 && static_cast<uint32_t>(offset) < statement->length())
      extra = KSString::class_()->stringWithFormat(str<"%@ !!! %@">(), statement->substringToIndex(offset),
                                                   statement->substringFromIndex(offset));
  }
  forgetExpression(self);
  ks::as<InformixAdaptor>(contextOf(self)->adaptor())->raiseInformixError(extra);
}

// ---- Isolation

void setIsolation(InformixChannel* self, SEL, int32_t level) {
  InformixContext* context = contextOf(self);
  ifx_sqlca saved = *fnsqlca();
  if (context->isOnLine() && context->hasTransactions()) {
    int32_t byDefault = context->defaultIsolation();
    if (level == 0)
      set_isolation(byDefault, self->_connection);
    else if (level != byDefault)
      set_isolation(level, self->_connection);
  }
  *fnsqlca() = saved;
}

// ---- Binding

// A copy the descriptor owns, so that its release frees every entry alike.
char* ownedCopy(const void* bytes, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = 0;
  return copy;
}

void bindInputVariables(InformixChannel* self, SEL, KSArray* bindings) {
  informix_cursor* cursor = &self->_cursor;
  int32_t type = cursor->stmt_type;
  uint32_t n = bindings ? bindings->count() : 0;
  if (n == 0 || (type != kInsert && type != kUpdate && type != kDelete && type != kExecuteProcedure)) return;
  if (!cursor->sqlda_ptr) cursor->sqlda_ptr = static_cast<sqlda*>(std::calloc(1, sizeof(sqlda)));
  sqlda* area = cursor->sqlda_ptr;
  // The describe's entries live inside its own allocation: a fresh array.
  area->sqlvar = static_cast<ifx_sqlvar*>(std::calloc(n, sizeof(ifx_sqlvar)));
  area->sqld = static_cast<int16_t>(n);
  cursor->flags |= INFORMIX_FREE_ENTRIES | INFORMIX_FREE_LOCATORS | INFORMIX_FREE_INDICATORS;
  KSStringEncoding encoding = contextOf(self)->adaptor()->databaseEncoding();
  for (uint32_t i = 0; i < n; ++i) {
    auto* binding = ks::as<KSDictionary>(bindings->objectAtIndex(i));
    auto* attribute = ks::as<OVAttribute>(binding->objectForKey(OVBindVariableAttributeKey));
    id value = attribute->adaptorValueByConvertingAttributeValue(binding->objectForKey(OVBindVariableValueKey));
    ifx_sqlvar& entry = area->sqlvar[i];
    entry.sqlind = static_cast<int16_t*>(std::calloc(1, sizeof(int16_t)));
    bool isString = value && ks::rootFace(value)->isKindOfClass(KSString::class_());
    bool isData = value && ks::rootFace(value)->isKindOfClass(KSData::class_());
    KSData* bytes = isData ? ks::as<KSData>(value)
                           : isString ? ks::as<KSString>(value)->dataUsingEncoding_allowLossyConversion(encoding, NO)
                                      : ks::rootFace(value)->description()->dataUsingEncoding(encoding);
    if (!bytes)
      ks::raise(KSInvalidArgumentException, "the value for %@ cannot be converted to the database encoding",
                attribute->name());
    uint32_t length = bytes->length();
    if (isData || (isString && informix::isLargeObjectType(attribute->externalType()))) {
      auto* locator = static_cast<ifx_locator*>(std::calloc(1, sizeof(ifx_locator)));
      locator->kind = 1;
      locator->size = static_cast<int32_t>(length);
      locator->bufferSize = static_cast<int32_t>(length);
      locator->indicator = length == 0 ? -1 : 0;
      // The expression keeps the value, and so its bytes, until it has run.
      locator->buffer = const_cast<char*>(static_cast<const char*>(bytes->bytes()));
      entry.sqltype = IFX_C_LOCATOR;
      entry.sqllen = static_cast<int16_t>(sizeof(ifx_locator));
      entry.sqldata = reinterpret_cast<char*>(locator);
    } else {
      // Values other than strings and data are not bound by this adaptor's
      // expression; should one come, it goes as its description.
      entry.sqltype = IFX_C_FIXCHAR;
      entry.sqllen = static_cast<int16_t>(length);
      entry.sqldata = ownedCopy(bytes->bytes(), length);
      if (self->_debug) KSLog(str<"CHAR len: %d, str: >%s<\n">(), static_cast<int>(length), entry.sqldata);
    }
    // An empty value is stored as NULL.
    *entry.sqlind = length == 0 ? -1 : 0;
  }
}

// ---- Evaluating

void evaluateExpression(InformixChannel* self, SEL cmd, id expression) {
  if (self->_fetchInProgress)
    ov::adaptor::fail(KSInternalInconsistencyException, self, cmd,
                      "%@ -- %@ 0x%x: illegal attempt to evaluateExpression while a fetch is in progress");
  if (expression && ks::rootFace(expression)->isKindOfClass(KSString::class_())) {
    KSLog(str<"*** You have called [OVAdapatorChannel evaluateExpression:(OVSQLExpression *)expression] with an "
              "KSString. evaluateExpression: now takes an OVSQLExpression. Please make this change now!!!">());
    expression = OVSQLExpression::class_()->expressionForString(ks::as<KSString>(expression));
  }
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateShouldEvaluateExpression) &&
      !ks::send<BOOL>(self->_delegate, sel<"adaptorChannel:shouldEvaluateExpression:">(), self, expression))
    return;
  InformixContext* context = contextOf(self);
  if (context->transactionNestingLevel() == 0) {
    context->transactionDidBegin();
    self->_beganTransaction = 1;
  }
  if (self->_debug) KSLog(str<" *** [%@ evaluateExpression: %@]\n">(), self, expression);
  KSRetain(expression);
  KSRelease(self->_currentExpression);
  self->_currentExpression = expression;

  auto* sql = ks::as<OVSQLExpression>(expression);
  KSString* statement = sql->statement();
  KSData* bytes = statement ? statement->dataUsingEncoding_allowLossyConversion(
                                  context->adaptor()->databaseEncoding(), NO)
                            : nullptr;
  if (!bytes) {
    // The channel's own transaction exists only in the books (no BEGIN
    // went out), so it ends there: a ROLLBACK WORK would be refused.
    endOwnTransaction(self, false);
    forgetExpression(self);
    ov::adaptor::fail(KSInvalidArgumentException, self, cmd,
                      "%@ -- %@ 0x%x: attempt to evaluate SQL statement that contains characters that can not be "
                      "converted to target database encoding: %@",
                      statement);
  }
  std::string text(static_cast<const char*>(bytes->bytes()), bytes->length());
  informix_cursor* cursor = &self->_cursor;
  if (prepare_curs(cursor, text.c_str(), self->_connection) != 0) self->raiseInformixError();
  int32_t type = describe_curs(cursor, self->_connection);
  if (type < 0) {
    // Freeing the statement must not overwrite the error being reported.
    ifx_sqlca failed = *fnsqlca();
    close_curs(cursor, self->_connection);
    *fnsqlca() = failed;
    self->raiseInformixError();
  }
  cursor->stmt_type = type;
  cursor->stp_has_retvals = type == kExecuteProcedure && cursor->sqlda_ptr && cursor->sqlda_ptr->sqld > 0;
  KS_DURING
    self->bindInputVariablesWithBindings(sql->bindVariableDictionaries());
  KS_HANDLER
    close_curs(cursor, self->_connection);
    endOwnTransaction(self, false);
    forgetExpression(self);
    localException->raise();
  KS_ENDHANDLER

  if (type == kSelect || type == kSelectInto || (type == kExecuteProcedure && cursor->stp_has_retvals)) {
    KS_DURING
      self->enterFetchMode();
    KS_HANDLER
      if (self->_beganTransaction) {
        context->transactionDidRollback();
        self->_beganTransaction = 0;
      }
      localException->raise();
    KS_ENDHANDLER
    if (cursor->lock_rows) self->informixSetIsolationTo(4);
    if (declare_curs(cursor, self->_connection) != 0 || open_curs(cursor, self->_connection) != 0) {
      ifx_sqlca saved = *fnsqlca();
      self->exitFetchMode();
      *fnsqlca() = saved;
      self->raiseInformixError();
    }
    self->_rowsInBuffer = static_cast<uint32_t>(cursor->rows_processed) - self->_rowsProcessedCount;
    self->_nextRowInBuffer = 0;
  } else {
    if (execute_curs(cursor, self->_connection) != 0) self->raiseInformixError();
    context->setInformixSerialValue(cursor->last_serial);
  }
  if (delegateAnswers(self, OVAdaptorChannel::kDelegateDidEvaluateExpression))
    ks::send<void>(self->_delegate, sel<"adaptorChannel:didEvaluateExpression:">(), self, expression);
  if (!self->_fetchInProgress) {
    endOwnTransaction(self, true);
    if (self->_debug)
      KSLog(str<" *** %@ %d row%s processed\n">(), self, static_cast<int>(cursor->rows_processed),
            cursor->rows_processed == 1 ? "" : "s");
  }
  forgetExpression(self);
}

}  // namespace

namespace informix::channel {

void endOwnTransaction(InformixChannel* self, bool commit) {
  if (!self->_beganTransaction) return;
  self->_beganTransaction = 0;
  InformixContext* context = contextOf(self);
  if (context->_isANSI) {
    ifx_sqlca saved = *fnsqlca();
    int failed = commit ? db_commit(self->_connection) : db_rollback(self->_connection);
    if (failed && commit) {
      // Reported as the failure it is, with nothing left open behind it.
      ifx_sqlca refused = *fnsqlca();
      db_rollback(self->_connection);
      *fnsqlca() = refused;
      context->transactionDidRollback();
      ks::as<InformixAdaptor>(context->adaptor())->raiseInformixError(nil);
    }
    *fnsqlca() = saved;
  }
  if (commit)
    context->transactionDidCommit();
  else
    context->transactionDidRollback();
}

}  // namespace informix::channel

KS_CLASS_DEFINITION(InformixChannel, OVAdaptorChannel);
KS_REGISTER_CLASS(InformixChannel,
                  {
                      ks::method<initWithInformixContext>("initWithInformixContext:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<openChannel>("openChannel"),
                      ks::method<closeChannel>("closeChannel"),
                      ks::method<isOpen>("isOpen"),
                      ks::method<isFetchInProgress>("isFetchInProgress"),
                      ks::method<cursorDataArea>("cursorDataArea"),
                      ks::method<fetchBufferLength>("fetchBufferLength"),
                      ks::method<setFetchBufferLength>("setFetchBufferLength:"),
                      ks::method<raiseError>("raiseInformixError"),
                      ks::method<setIsolation>("informixSetIsolationTo:"),
                      ks::method<bindInputVariables>("bindInputVariablesWithBindings:"),
                      ks::method<evaluateExpression>("evaluateExpression:"),
                  },
                  {},
                  {
                      ks::ivar<&InformixChannel::_cursor>("_cursor"),
                      ks::ivar<&InformixChannel::_currentExpression>("_currentExpression"),
                      ks::ivar<&InformixChannel::_selectedAttributes>("_selectedAttributes"),
                      ks::ivar<&InformixChannel::_selectedColumns>("_selectedColumns"),
                      ks::ivar<&InformixChannel::_fetchBufferLength>("_fetchBufferLength"),
                      ks::ivar<&InformixChannel::_rowCapacity>("_rowCapacity"),
                      ks::ivar<&InformixChannel::_rowsInBuffer>("_rowsInBuffer"),
                      ks::ivar<&InformixChannel::_nextRowInBuffer>("_nextRowInBuffer"),
                      ks::ivar<&InformixChannel::_rowsProcessedCount>("_rowsProcessedCount"),
                      ks::ivar<&InformixChannel::_fetchInProgress>("_fetchInProgress"),
                      ks::ivar<&InformixChannel::_opened>("_opened"),
                      ks::ivar<&InformixChannel::_beganTransaction>("_beganTransaction"),
                      ks::ivar<&InformixChannel::_connection>("_connection"),
                      ks::ivar<&InformixChannel::_currentProcedure>("_currentProcedure"),
                  });
