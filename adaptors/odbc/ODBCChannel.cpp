// The life of an ODBCChannel: init, dealloc, opening and closing its
// statement handle, and the accessors. _statement is null exactly while the
// channel is closed, and the context counts the channel as open exactly
// while it holds a statement handle.
#include "adaptors/odbc/ODBCChannel.h"

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/_ODBCChannelSupport.h"
#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

namespace {

using ks::sel;
using odbc::channel::contextOf;
using odbc::channel::forgetBoundParameters;
using odbc::channel::forgetReusableStatement;

// Drops the statement handle; the caller tells the context and checks the
// result.
SQLRETURN dropStatement(ODBCChannel* self) {
  if (self->_flags.fetchInProgress) self->cancelFetch();
  forgetReusableStatement(self);
  forgetBoundParameters(self);
  // The parameters and the result columns were bound to the handle being dropped.
  KSRelease(self->_inputColumns);
  self->_inputColumns = nil;
  self->_flags.resultColumnsBound = 0;
  SQLRETURN rc = SQLFreeStmt(self->_statement, SQL_DROP);
  // Forgotten either way: the diagnostics of a failed drop are read from
  // the connection, never from a handle that may be gone.
  self->_statement = nullptr;
  return rc;
}

// Freed open inside its context's transaction (say, a coordinator let go
// while a locking fetch's transaction was open), the last channel leaves
// the connection to the context instead of disconnecting, which would raise.
void dealloc(ODBCChannel* self, SEL) {
  if (self->_statement) {
    SQLRETURN rc = dropStatement(self);
    ODBCContext* context = contextOf(self);
    odbc::context::channelFreed(context);
    odbc::check(rc, context, nullptr, self, "closeChannel", "SQLFreeStmt");
  }
  KSRelease(self->_attributes);
  KSRelease(self->_selectedColumns);
  KSRelease(self->_storedProcedureBindings);
  forgetReusableStatement(self);
  odbc::channel::forgetKeptSelect(self);
  KSRelease(self->_inputColumns);
  KSRelease(self->_claimedKeys);
  KSRelease(self->_keyClaimText);
  ks::sendSuper<void>(&ODBCChannel::_obrt_class, self, sel<"dealloc">());
}

void* odbcStatement(ODBCChannel* self, SEL cmd) {
  // The caller may run anything on it, in the transaction as ever, and
  // bind or unbind any column.
  odbc::context::useManualCommit(contextOf(self), self, sel_getName(cmd));
  odbc::channel::unbindKeptColumns(self, sel_getName(cmd));
  forgetReusableStatement(self);
  // The caller may reset or bind the parameters.
  forgetBoundParameters(self);
  return self->_statement;
}
BOOL isOpen(ODBCChannel* self, SEL) { return self->_statement != nullptr; }
BOOL isFetchInProgress(ODBCChannel* self, SEL) { return self->_flags.fetchInProgress ? YES : NO; }

void openChannel(ODBCChannel* self, SEL cmd) {
  if (self->_statement) return;
  ODBCContext* context = contextOf(self);
  context->channelWillOpen();
  SQLHDBC connection = nullptr;
  KS_DURING
    connection = context->odbcDatabaseConnection();
  KS_HANDLER
    // Handing the handle out may switch automatic commit off, which a
    // driver may refuse: the channel did not open.
    context->channelDidClose();
    localException->raise();
  KS_ENDHANDLER
  if (!connection) {
    // The context counted this channel; a channel that did not open must
    // not stay counted, or no later open would connect again.
    context->channelDidClose();
    ov::adaptor::fail(OVGeneralAdaptorException, self, cmd,
                      "%@ -- %@ 0x%x: Unable to open channel.  Unable to logon.");
  }
  SQLHSTMT statement = nullptr;
  SQLRETURN rc = SQLAllocStmt(connection, &statement);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    context->channelDidClose();
    odbc::check(rc, context, nullptr, self, sel_getName(cmd), "SQLAllocStmt");
  }
  self->_statement = statement;
  odbc::check(rc, context, self, self, sel_getName(cmd), "SQLAllocStmt");
}

void closeChannel(ODBCChannel* self, SEL cmd) {
  if (!self->_statement) return;
  SQLRETURN rc = dropStatement(self);
  ODBCContext* context = contextOf(self);
  context->channelDidClose();
  odbc::check(rc, context, nullptr, self, sel_getName(cmd), "SQLFreeStmt");
}

void forgetLostStatement(ODBCChannel* self, SEL) {
  if (!self->_statement) return;
  forgetReusableStatement(self);
  forgetBoundParameters(self);
  KSRelease(self->_inputColumns);
  self->_inputColumns = nil;
  KSRelease(self->_attributes);
  self->_attributes = nil;
  self->_flags.fetchInProgress = 0;
  self->_flags.isFetchingStoredProc = 0;
  self->_flags.beganTransaction = 0;
  self->_flags.resultColumnsBound = 0;
  // The driver frees what it holds of a handle whose connection is gone;
  // there is nothing to report about it.
  SQLFreeStmt(self->_statement, SQL_DROP);
  self->_statement = nullptr;
}

}  // namespace

KS_CLASS_DEFINITION(ODBCChannel, OVAdaptorChannel);
KS_REGISTER_CLASS(ODBCChannel,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<odbcStatement>("odbcStatement"),
                      ks::method<isOpen>("isOpen"),
                      ks::method<isFetchInProgress>("isFetchInProgress"),
                      ks::method<openChannel>("openChannel"),
                      ks::method<closeChannel>("closeChannel"),
                      ks::method<forgetLostStatement>("_forgetLostStatement"),
                  },
                  {},
                  {
                      ks::ivar<&ODBCChannel::_statement>("_statement"),
                      ks::ivar<&ODBCChannel::_attributes>("_attributes"),
                      ks::ivar<&ODBCChannel::_selectedColumns>("_selectedColumns"),
                      ks::ivar<&ODBCChannel::_rowsProcessedCount>("_rowsProcessedCount"),
                      ks::ivar<&ODBCChannel::_storedProcedureBindings>("_storedProcedureBindings"),
                      ks::ivar<&ODBCChannel::_reusableText>("_reusableText"),
                      ks::ivar<&ODBCChannel::_reusableTransactions>("_reusableTransactions"),
                      ks::ivar<&ODBCChannel::_inputColumns>("_inputColumns"),
                      ks::ivar<&ODBCChannel::_keptInsert>("_keptInsert"),
                      ks::ivar<&ODBCChannel::_keptSelect>("_keptSelect"),
                      ks::ivar<&ODBCChannel::_claimedKeys>("_claimedKeys"),
                      ks::ivar<&ODBCChannel::_keyClaimText>("_keyClaimText"),
                  });
