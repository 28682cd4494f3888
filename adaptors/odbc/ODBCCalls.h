// The result check every ODBC call of the adaptor goes through, with the
// driver manager's interface (ODBCPlatform.h, which keeps BOOL the runtime's
// one-byte type in every signature and method encoding after it).
//
//   SQLRETURN rc = SQLAllocStmt(connection, &statement);
//   odbc::check(rc, context, nullptr, ks::toId(self), sel_getName(_cmd), "SQLAllocStmt");
#pragma once

#include "adaptors/odbc/ODBCPlatform.h"
#include "runtime/obrt_types.h"

struct KSArray;
struct ODBCChannel;
struct ODBCContext;

static_assert(sizeof(BOOL) == 1, "BOOL must be the runtime's type after the driver manager's headers");

namespace odbc {

// SQL_SUCCESS needs nothing and answers nil. Any other result goes to the
// context's odbcErrorWithChannel:sender:methodName:functionName:raise:
// with channel (its statement's records are read too; nil for none):
// SQL_SUCCESS_WITH_INFO is a warning, logged while the context debugs, and
// answers its SQLSTATEs; every other result raises OVGeneralAdaptorException.
KSArray* check(SQLRETURN result, ODBCContext* context, ODBCChannel* channel, id sender, const char* methodName,
               const char* functionName);

}  // namespace odbc
