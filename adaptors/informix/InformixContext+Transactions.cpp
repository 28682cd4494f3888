// The transactions of InformixContext, by kind of database: without a log
// only the books move; an ANSI database is always in a transaction, so
// beginning sends nothing; a logged database gets BEGIN WORK. Every misuse
// is refused before the server is reached, leaving the level as it was. A
// commit the server refuses is rolled back there before it is reported, so
// that the next statement does not join the failed transaction.
#include "adaptors/informix/InformixContext.h"
#include "adaptors/informix/InformixLayer.h"
#include "adaptors/informix/_InformixContextSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

using informix::context::delegateAllows;
using informix::context::misuse;
using informix::context::tellDelegate;
using ks::sel;
using ks::str;

void beginTransaction(InformixContext* self, SEL _cmd) {
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldBegin, sel<"adaptorContextShouldBegin:">())) return;
  if (!self->_connected) misuse(self, _cmd, "%@ -- %@ 0x%x: attempted to begin a transaction without connecting");
  if (self->_transactionNestingLevel != 0)
    misuse(self, _cmd, "%@ -- %@ 0x%x: attempted to begin a transaction within a transaction");
  if (self->_hasTransactions && !self->_isANSI && db_beginwork(self->_connection) != 0)
    misuse(self, _cmd, "%@ -- %@ 0x%x: Unable to begin transaction");
  if (self->_debug) KSLog(str<" >>> Begin Transaction\n">());
  self->transactionDidBegin();
  tellDelegate(self, OVAdaptorContext::kDelegateDidBegin, sel<"adaptorContextDidBegin:">());
}

void commitTransaction(InformixContext* self, SEL _cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, _cmd, "commit");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldCommit, sel<"adaptorContextShouldCommit:">())) return;
  if (self->_hasTransactions && db_commit(self->_connection) != 0) {
    db_rollback(self->_connection);
    self->transactionDidRollback();
    misuse(self, _cmd, "%@ -- %@ 0x%x: Unable to commit transaction");
  }
  if (self->_debug) KSLog(str<" <<< Commit Transaction\n">());
  self->transactionDidCommit();
  tellDelegate(self, OVAdaptorContext::kDelegateDidCommit, sel<"adaptorContextDidCommit:">());
}

void rollbackTransaction(InformixContext* self, SEL _cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, _cmd, "rollback");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldRollback, sel<"adaptorContextShouldRollback:">()))
    return;
  self->transactionDidRollback();
  if (self->_hasTransactions && db_rollback(self->_connection) != 0)
    misuse(self, _cmd, "%@ -- %@ 0x%x: Unable to rollback transaction");
  if (self->_debug) KSLog(str<" ^^^ Rollback Transaction\n">());
  tellDelegate(self, OVAdaptorContext::kDelegateDidRollback, sel<"adaptorContextDidRollback:">());
}

}  // namespace

KS_REGISTER_CATEGORY(InformixContext, Transactions,
                     {
                         ks::method<beginTransaction>("beginTransaction"),
                         ks::method<commitTransaction>("commitTransaction"),
                         ks::method<rollbackTransaction>("rollbackTransaction"),
                     });
