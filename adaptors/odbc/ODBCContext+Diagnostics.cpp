// How every class of the ODBC adaptor reports what the driver manager says:
// the diagnostic records of a failed or warning call, read with SQLError
// until none is left, become the reason of an OVGeneralAdaptorException or
// a debug line. The reason always begins with the caller's prefix, so a
// failure that left no record still says which call failed.
#include "adaptors/odbc/ODBCContext.h"

#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

namespace {

using ks::sel;
using ks::str;

// Read without the accessor: reading the records runs nothing on the handle,
// so the channel keeps the statement it may reuse.
SQLHSTMT statementOf(ODBCChannel* channel) { return channel ? channel->_statement : SQL_NULL_HSTMT; }

KSArray* errorWithChannel(ODBCContext* self, SEL, ODBCChannel* channel, KSString* prefix, BOOL raise) {
  SQLHENV environment = odbc::context::environment(self);
  SQLHSTMT statement = statementOf(channel);
  KSMutableString* message = KSMutableString::class_()->stringWithString(prefix);
  KSMutableArray* states = KSMutableArray::class_()->array();
  bool lost = false;
  for (;;) {
    SQLCHAR state[6] = {0};
    SQLINTEGER nativeError = 0;
    SQLCHAR text[512] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLError(environment, self->_odbcDatabaseConnection, statement, state, &nativeError, text,
                            sizeof text - 1, &length);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      state[sizeof state - 1] = 0;
      text[sizeof text - 1] = 0;
      const char* stateText = reinterpret_cast<const char*>(state);
      message->appendFormat(str<"\n%s-%d: %s">(), stateText, static_cast<int>(nativeError),
                            reinterpret_cast<const char*>(text));
      states->addObject(KSString::class_()->stringWithCString(stateText));
      lost = lost || odbc::context::saysConnectionLost(stateText, nativeError, reinterpret_cast<const char*>(text));
      continue;
    }
    if (rc == SQL_ERROR) message->appendString(str<" - Unable to access the error description">());
    if (rc == SQL_INVALID_HANDLE) message->appendString(str<" - General adaptor failure">());
    break;  // SQL_NO_DATA_FOUND, or any other answer: nothing more to read
  }
  if (raise && (lost || odbc::context::connectionDead(self))) {
    // Reported as it is; the connection goes once no transaction is open
    // (the rollback of the one open now, or at once).
    self->_connectionLost = YES;
    if (self->_transactionNestingLevel == 0) self->_dropLostConnection();
  }
  if (raise) ks::raise(OVGeneralAdaptorException, "%@", message);
  if (self->_debug) KSLog(str<"%@ info: %@">(), KSStringFromClass(self->isa), message);
  return states->count() ? states : nil;
}

KSArray* errorWithChannelSender(ODBCContext* self, SEL, ODBCChannel* channel, id sender, KSString* methodName,
                                KSString* functionName, BOOL raise) {
  KSString* prefix = ks::format("%@ in -[%@ %@]", functionName, KSStringFromClass(ks::rootFace(sender)->isa),
                                methodName);
  return self->odbcErrorWithChannel_string_raise(channel, prefix, raise);
}

}  // namespace

namespace odbc {

KSArray* check(SQLRETURN result, ODBCContext* context, ODBCChannel* channel, id sender, const char* methodName,
               const char* functionName) {
  if (result == SQL_SUCCESS) return nil;
  return context->odbcErrorWithChannel_sender_methodName_functionName_raise(
      channel, sender, KSString::class_()->stringWithCString(methodName),
      KSString::class_()->stringWithCString(functionName), result == SQL_SUCCESS_WITH_INFO ? NO : YES);
}

}  // namespace odbc

KS_REGISTER_CATEGORY(ODBCContext, _ODBCErrorNotification,
                     {
                         ks::method<errorWithChannel>("odbcErrorWithChannel:string:raise:"),
                         ks::method<errorWithChannelSender>("odbcErrorWithChannel:sender:methodName:functionName:raise:"),
                     });
