// The transactions of ODBCContext. Automatic commit is off, so the driver
// opens a transaction with the next statement by itself: beginning only
// moves the nesting level, and commit and rollback end it with SQLTransact.
// Every misuse is refused before any ODBC call, leaving the level as it was;
// the level is 0 or 1, never more.
#include "adaptors/odbc/ODBCContext.h"

#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"

namespace {

using ks::sel;
using odbc::context::delegateAllows;
using odbc::context::tellDelegate;

using ov::adaptor::misuse;

void beginTransaction(ODBCContext* self, SEL _cmd) {
  if (!self->_isConnected) misuse(self, _cmd, "%@ -- %@ 0x%x: attempted to begin a transaction without connecting");
  if (self->_transactionNestingLevel != 0)
    misuse(self, _cmd, "%@ -- %@ 0x%x: attempted to begin a transaction within a transaction");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldBegin, sel<"adaptorContextShouldBegin:">())) return;
  self->transactionDidBegin();
  tellDelegate(self, OVAdaptorContext::kDelegateDidBegin, sel<"adaptorContextDidBegin:">());
}

void commitTransaction(ODBCContext* self, SEL _cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, _cmd, "commit");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldCommit, sel<"adaptorContextShouldCommit:">())) return;
  SQLRETURN rc = SQLTransact(SQL_NULL_HENV, self->_odbcDatabaseConnection, SQL_COMMIT);
  self->_transactionsEnded++;
  odbc::check(rc, self, nullptr, ks::toId(self), sel_getName(_cmd), "SQLTransact");
  self->transactionDidCommit();
  tellDelegate(self, OVAdaptorContext::kDelegateDidCommit, sel<"adaptorContextDidCommit:">());
}

void rollbackTransaction(ODBCContext* self, SEL _cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, _cmd, "rollback");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldRollback, sel<"adaptorContextShouldRollback:">()))
    return;
  SQLRETURN rc = SQLTransact(SQL_NULL_HENV, self->_odbcDatabaseConnection, SQL_ROLLBACK);
  self->_transactionsEnded++;
  // On a lost connection the transaction is gone with it: the rollback
  // cannot fail, and what failed first is what the caller hears.
  if (!self->_connectionLost) {
    KS_DURING
      odbc::check(rc, self, nullptr, ks::toId(self), sel_getName(_cmd), "SQLTransact");
    KS_HANDLER
      if (!self->_connectionLost) localException->raise();
    KS_ENDHANDLER
  }
  self->transactionDidRollback();
  tellDelegate(self, OVAdaptorContext::kDelegateDidRollback, sel<"adaptorContextDidRollback:">());
  if (self->_connectionLost) self->_dropLostConnection();
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCContext, Transactions,
                     {
                         ks::method<beginTransaction>("beginTransaction"),
                         ks::method<commitTransaction>("commitTransaction"),
                         ks::method<rollbackTransaction>("rollbackTransaction"),
                     });
