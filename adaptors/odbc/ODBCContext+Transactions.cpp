// The transactions of ODBCContext. Automatic commit is off, so the driver
// opens a transaction with the next statement by itself: beginning only
// moves the nesting level, and commit and rollback end it with SQLTransact.
// Every misuse is refused before any ODBC call, leaving the level as it was;
// the level is 0 or 1, never more.
//
// A page reads its rows with one select outside any transaction, in one
// its channel begins and ends around it. With automatic commit off the
// driver wraps that read in a transaction of its own as well, and its
// BEGIN and COMMIT cost the SQLite driver more than the read of a page of
// rows. One select needs none: the connection commits each statement for
// it, and the end of the channel's transaction only switches automatic
// commit off again. Any other statement run meanwhile (another channel's,
// inside that transaction) switches it off first, so it runs in the
// driver's transaction, which the end of the channel's then commits or
// rolls back as before.
#include "adaptors/odbc/ODBCContext.h"

#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"

namespace {

SQLRETURN manualCommit(ODBCContext* self) {
  SQLRETURN rc = SQLSetConnectOption(self->_odbcDatabaseConnection, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  if (SQL_SUCCEEDED(rc)) self->_commitsEachStatement = NO;
  return rc;
}

}  // namespace

namespace odbc::context {

void commitEachStatement(ODBCContext* self) {
  if (self->_commitsEachStatement || self->_transactionNestingLevel != 1 || !self->_isConnected) return;
  if (SQL_SUCCEEDED(SQLSetConnectOption(self->_odbcDatabaseConnection, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON)))
    self->_commitsEachStatement = YES;
}

void switchToManualCommit(ODBCContext* self, id sender, const char* method) {
  odbc::check(manualCommit(self), self, nullptr, sender, method, "SQLSetConnectOption");
}

}  // namespace odbc::context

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

// Ends the driver's transaction, or, while the connection commits each
// statement and so holds none, only switches automatic commit off again;
// answers the result and the function it came from.
SQLRETURN endInDriver(ODBCContext* self, SQLUSMALLINT completion, const char** function) {
  if (self->_commitsEachStatement) {
    *function = "SQLSetConnectOption";
    return manualCommit(self);
  }
  *function = "SQLTransact";
  return SQLTransact(SQL_NULL_HENV, self->_odbcDatabaseConnection, completion);
}

void commitTransaction(ODBCContext* self, SEL _cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, _cmd, "commit");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldCommit, sel<"adaptorContextShouldCommit:">())) return;
  const char* function = nullptr;
  SQLRETURN rc = endInDriver(self, SQL_COMMIT, &function);
  self->_transactionsEnded++;
  odbc::check(rc, self, nullptr, ks::toId(self), sel_getName(_cmd), function);
  self->transactionDidCommit();
  tellDelegate(self, OVAdaptorContext::kDelegateDidCommit, sel<"adaptorContextDidCommit:">());
}

void rollbackTransaction(ODBCContext* self, SEL _cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, _cmd, "rollback");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldRollback, sel<"adaptorContextShouldRollback:">()))
    return;
  const char* function = nullptr;
  SQLRETURN rc = endInDriver(self, SQL_ROLLBACK, &function);
  self->_transactionsEnded++;
  // On a lost connection the transaction is gone with it: the rollback
  // cannot fail, and what failed first is what the caller hears.
  if (!self->_connectionLost) {
    KS_DURING
      odbc::check(rc, self, nullptr, ks::toId(self), sel_getName(_cmd), function);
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
