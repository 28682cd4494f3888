// What the files of ODBCContext share: the delegate's questions and news
// (the access layer's), the ODBC handles of the context's adaptor, and the
// switch of automatic commit that the channels use too.
#pragma once

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace odbc::context {

using ov::adaptor::delegateAllows;
using ov::adaptor::tellDelegate;

// Whether a diagnostic record says the connection itself failed: SQLSTATE
// class 08; SQLite's read-only answer (8), which is what a connection to
// a file that was replaced meets (a new connection opens the new file);
// or the PostgreSQL client library's words for a connection that is gone.
bool saysConnectionLost(const char* state, int nativeError, const char* text);
// Whether the driver takes the context's connection for dead (the
// PostgreSQL driver, once the server went away, reports "S1000").
bool connectionDead(ODBCContext* self);

// The adaptor's environment handle.
SQLHENV environment(ODBCContext* self);

// A channel's select of rows, with no lock, about to run as the first
// statement of the transaction the channel has just begun for it: the
// connection commits each statement by itself until the next statement of
// any other kind, so the driver opens no transaction of its own around the
// read (a select is consistent by itself), and the end of the transaction
// has nothing to send it. Should the driver refuse, the select runs in the
// driver's transaction as any statement does.
void commitEachStatement(ODBCContext* self);
// Switches automatic commit off again: before any other statement runs,
// the connection or a statement handle is handed out, or the transaction
// ends. Raises through the result check (naming sender and method) when
// the driver refuses, so that nothing runs outside the transaction.
void switchToManualCommit(ODBCContext* self, id sender, const char* method);
inline void useManualCommit(ODBCContext* self, id sender, const char* method) {
  if (self->_commitsEachStatement) switchToManualCommit(self, sender, method);
}

// A channel freed while open: counted closed like channelDidClose, but
// inside a transaction the last one leaves the connection and its
// transaction to the context (the driver refuses the disconnect, and a
// dealloc must not raise); the context's commit or rollback ends it, or its
// own dealloc rolls it back.
void channelFreed(ODBCContext* self);

}  // namespace odbc::context
