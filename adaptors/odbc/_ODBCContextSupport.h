// What the files of ODBCContext share: the delegate's questions and news
// (the access layer's), and the ODBC handles of the context's adaptor.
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

}  // namespace odbc::context
