// What the files of ODBCContext share: the delegate's questions and news,
// and the ODBC handles of the context's adaptor. A question the delegate
// did not answer when it was set counts as YES.
#pragma once

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCContext.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"

namespace odbc::context {

// YES unless the delegate implements question (the bit) and answers NO.
inline BOOL delegateAllows(ODBCContext* self, uint32_t bit, SEL question) {
  return !(self->_delegateRespondsTo & bit) || ks::send<BOOL>(self->_delegate, question, self);
}

// Sends news to the delegate when it implements it (the bit).
inline void tellDelegate(ODBCContext* self, uint32_t bit, SEL news) {
  if (self->_delegateRespondsTo & bit) ks::send<void>(self->_delegate, news, self);
}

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

}  // namespace odbc::context
