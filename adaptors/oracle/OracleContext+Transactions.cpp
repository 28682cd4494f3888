// The transactions of OracleContext. The server opens a transaction with
// the next statement by itself, so beginning only moves the nesting level;
// commit and rollback end it on the logon. Every misuse is refused before
// the server hears of it, with the level as it was; the level is 0 or 1.
#include "adaptors/oracle/OracleContext.h"

#include "adaptors/oracle/_OracleContextSupport.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using ks::str;
using oracle::context::delegateAllows;
using oracle::context::misuse;
using oracle::context::tellDelegate;

void beginTransaction(OracleContext* self, SEL cmd) {
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldBegin, sel<"adaptorContextShouldBegin:">())) return;
  if (!self->_connected) misuse(self, cmd, "%@ -- %@ 0x%x: attempted to begin a transaction without connecting");
  if (self->_transactionNestingLevel != 0)
    misuse(self, cmd, "%@ -- %@ 0x%x: attempted to begin a transaction within a transaction");
  if (self->_debug) KSLog(str<" >>> Begin Transaction\n">());
  self->transactionDidBegin();
  tellDelegate(self, OVAdaptorContext::kDelegateDidBegin, sel<"adaptorContextDidBegin:">());
}

// A commit the server refused leaves its transaction open while the level
// says none: later statements would join it and a later commit would make
// them permanent together. It is rolled back before the failure is told.
void commitTransaction(OracleContext* self, SEL cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, cmd, "commit");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldCommit, sel<"adaptorContextShouldCommit:">())) return;
  if (ocom(self->_lda) != 0) {
    orol(self->_lda);
    self->transactionDidRollback();
    misuse(self, cmd, "%@ -- %@ 0x%x: Unable to commit transaction");
  }
  if (self->_debug) KSLog(str<" <<< Commit Transaction\n">());
  self->transactionDidCommit();
  tellDelegate(self, OVAdaptorContext::kDelegateDidCommit, sel<"adaptorContextDidCommit:">());
}

void rollbackTransaction(OracleContext* self, SEL cmd) {
  ov::adaptor::refuseEndingOutOfOrder(self, cmd, "rollback");
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldRollback, sel<"adaptorContextShouldRollback:">()))
    return;
  self->transactionDidRollback();
  if (orol(self->_lda) != 0) misuse(self, cmd, "%@ -- %@ 0x%x: Unable to rollback transaction");
  if (self->_debug) KSLog(str<" ^^^ Rollback Transaction\n">());
  tellDelegate(self, OVAdaptorContext::kDelegateDidRollback, sel<"adaptorContextDidRollback:">());
}

}  // namespace

KS_REGISTER_CATEGORY(OracleContext, Transactions,
                     {
                         ks::method<beginTransaction>("beginTransaction"),
                         ks::method<commitTransaction>("commitTransaction"),
                         ks::method<rollbackTransaction>("rollbackTransaction"),
                     });
