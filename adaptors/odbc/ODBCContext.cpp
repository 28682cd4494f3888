// The connection of ODBCContext: connecting with automatic commit off,
// disconnecting, freeing, and the counts its channels keep. The handle, once
// allocated, stays with the context until it is freed, so a reconnect uses
// it again; _isConnected is YES exactly while the handle's connection stands,
// and the counts never go below 0.
#include "adaptors/odbc/ODBCContext.h"

#include <cstring>
#include <string>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCConnectionString.h"
#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

namespace odbc::context {

bool saysConnectionLost(const char* state, int nativeError, const char* text) {
  if (std::strncmp(state, "08", 2) == 0) return true;
  if (nativeError == 8 && std::strstr(text, "[SQLite]")) return true;
  // The PostgreSQL driver passes the client library's words on under a
  // general SQLSTATE.
  for (const char* words : {"server closed the connection unexpectedly", "no connection to the server",
                            "could not send data to server", "could not receive data from server"})
    if (std::strstr(text, words)) return true;
  return false;
}

bool connectionDead(ODBCContext* self) {
  if (!self->_isConnected || self->_odbcDatabaseConnection == SQL_NULL_HDBC) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(self->_odbcDatabaseConnection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

SQLHENV environment(ODBCContext* self) { return ks::as<ODBCAdaptor>(self->_adaptor)->odbcEnvironment(); }

void channelFreed(ODBCContext* self) {
  if (self->_openChannelCount > 0) self->_openChannelCount--;
  if (self->_openChannelCount == 0 && self->_transactionNestingLevel == 0) self->odbcDisconnect();
}

}  // namespace odbc::context

namespace {

using ks::sel;
using ks::str;
using odbc::context::delegateAllows;

ODBCContext* initWithAdaptor(ODBCContext* self, SEL, OVAdaptor* adaptor) {
  self = ks::sendSuper<ODBCContext*>(&ODBCContext::_obrt_class, self, sel<"initWithAdaptor:">(), adaptor);
  if (!self) return nil;
  self->_odbcDatabaseConnection = SQL_NULL_HDBC;
  self->_openChannelCount = 0;
  self->_fetchesInProgress = 0;
  self->_isConnected = NO;
  self->_transactionsEnded = 0;
  self->_connectionLost = NO;
  self->_preparedOutlivesTransactions = NO;
  self->_commitsEachStatement = NO;
  return self;
}

// A context freed inside a transaction cannot disconnect (the driver refuses,
// and odbcDisconnect raises): nobody can end that transaction any more, so
// it is rolled back here rather than raising out of dealloc.
void abandonTransaction(ODBCContext* self) {
  if (self->_transactionNestingLevel == 0 || !self->_isConnected) return;
  if (self->_debug) KSLog(str<"%@ rolling back the transaction of a context being freed">(), KSStringFromClass(self->isa));
  SQLTransact(SQL_NULL_HENV, self->_odbcDatabaseConnection, SQL_ROLLBACK);
  self->_transactionsEnded++;
  self->_transactionNestingLevel = 0;
}

void dealloc(ODBCContext* self, SEL) {
  abandonTransaction(self);
  if (self->_isConnected) self->odbcDisconnect();
  if (self->_odbcDatabaseConnection != SQL_NULL_HDBC) {
    SQLHDBC connection = self->_odbcDatabaseConnection;
    if (!self->_driverCrashOnFreeConnect()) {
      SQLRETURN rc = SQLFreeConnect(connection);
      // The handle is forgotten whatever the check says.
      if (rc != SQL_SUCCESS) {
        self->_odbcDatabaseConnection = SQL_NULL_HDBC;
        odbc::check(rc, self, nullptr, ks::toId(self), "odbcDisconnect", "SQLFreeConnect");
      }
    }
    self->_odbcDatabaseConnection = SQL_NULL_HDBC;
  }
  ks::sendSuper<void>(&ODBCContext::_obrt_class, self, sel<"dealloc">());
}

BOOL canNestTransactions(ODBCContext*, SEL) { return NO; }

OVAdaptorChannel* createAdaptorChannel(ODBCContext* self, SEL) {
  return ODBCChannel::class_()->allocWithZone(self->zone())->initWithAdaptorContext(self)->autorelease();
}

void odbcConnect(ODBCContext* self, SEL) {
  if (self->_isConnected) return;
  if (!delegateAllows(self, OVAdaptorContext::kDelegateShouldConnect, sel<"adaptorContextShouldConnect:">())) return;
  self->odbcConnectWithWindowsHandle(nullptr);
}

void odbcDisconnect(ODBCContext* self, SEL _cmd) {
  if (!self->_isConnected) return;
  if (self->_transactionNestingLevel != 0)
    ov::adaptor::fail(KSInternalInconsistencyException, ks::toId(self), _cmd,
                      "%@ -- %@ 0x%x: attempt to disconnect while a transaction was in progress");
  if (self->_debug) KSLog(str<"disconnect">());
  odbc::check(SQLDisconnect(self->_odbcDatabaseConnection), self, nullptr, ks::toId(self), sel_getName(_cmd),
              "SQLDisconnect");
  self->_isConnected = NO;
}

// Whoever takes the handle may run statements on it: they run with
// automatic commit off, as the connection was made.
void* odbcDatabaseConnection(ODBCContext* self, SEL _cmd) {
  odbc::context::useManualCommit(self, ks::toId(self), sel_getName(_cmd));
  return self->_odbcDatabaseConnection;
}

void setOdbcDatabaseConnection(ODBCContext* self, SEL, void* connection) {
  self->_odbcDatabaseConnection = connection;
  self->_isConnected = YES;
  self->_commitsEachStatement = NO;
}

void channelWillOpen(ODBCContext* self, SEL) {
  if (self->_openChannelCount == 0) self->odbcConnect();
  self->_openChannelCount++;
}

void channelDidClose(ODBCContext* self, SEL) {
  if (self->_openChannelCount > 0) self->_openChannelCount--;
  if (self->_openChannelCount == 0) self->odbcDisconnect();
}

void channelWillBeginFetching(ODBCContext* self, SEL) { self->_fetchesInProgress++; }

void channelDidEndFetching(ODBCContext* self, SEL) {
  if (self->_fetchesInProgress > 0) self->_fetchesInProgress--;
}

// Only what is cached: asking the adaptor's driverInfo would connect to fill
// an empty cache, and a context being freed must not reach the data source.
BOOL driverCrashOnFreeConnect(ODBCContext* self, SEL) {
  KSDictionary* info =
      ks::as<KSDictionary>(self->_adaptor->connectionDictionary()->objectForKey(str<"driverInfo">()));
  KSString* name = ks::as<KSString>(info->objectForKey(str<"DRIVER_NAME">()));
  KSString* version = ks::as<KSString>(info->objectForKey(str<"DRIVER_VER">()));
  BOOL crashes = name->isEqualToString(str<"odbcjt32.dll">()) && version->hasPrefix(str<"03.4">());
  if (crashes && self->_debug) KSLog(str<"Warning: Leaking the database connection due to a bug in the ODBC driver.">());
  return crashes;
}

// Nothing here reports: the server is gone, and what the driver says about
// letting go of a dead connection helps nobody. A handle the driver would
// not free is left behind rather than used again.
void dropLostConnection(ODBCContext* self, SEL) {
  KSArray* channels = self->channels();
  for (uint32_t i = 0, n = channels ? channels->count() : 0; i < n; i++)
    ks::as<ODBCChannel>(channels->objectAtIndex(i))->_forgetLostStatement();
  self->_openChannelCount = 0;
  self->_fetchesInProgress = 0;
  if (self->_odbcDatabaseConnection != SQL_NULL_HDBC) {
    if (self->_debug) KSLog(str<"%@ dropping a lost connection">(), KSStringFromClass(self->isa));
    SQLHDBC connection = self->_odbcDatabaseConnection;
    self->_odbcDatabaseConnection = SQL_NULL_HDBC;
    if (SQL_SUCCEEDED(SQLDisconnect(connection)) && !self->_driverCrashOnFreeConnect()) SQLFreeConnect(connection);
  }
  self->_isConnected = NO;
  self->_connectionLost = NO;
  self->_commitsEachStatement = NO;
}

// Asked of the driver, not assumed: a driver that does not answer is taken
// to drop prepared statements when a transaction ends.
bool preservesPrepared(SQLHDBC connection) {
  for (SQLUSMALLINT item : {SQLUSMALLINT(SQL_CURSOR_COMMIT_BEHAVIOR), SQLUSMALLINT(SQL_CURSOR_ROLLBACK_BEHAVIOR)}) {
    SQLUSMALLINT behavior = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, item, &behavior, sizeof behavior, nullptr)) || behavior != SQL_CB_PRESERVE)
      return false;
  }
  return true;
}

// The driver writes the completed string into out; a connection string is
// handed over with its length, so it needs no terminator.
KSString* odbcConnectWithWindowsHandle(ODBCContext* self, SEL, void* window) {
  KSDictionary* dictionary = self->_adaptor->connectionDictionary();
  if (!dictionary) ks::raise(OVGeneralAdaptorException, "Unable to connect to server");
  if (self->_odbcDatabaseConnection == SQL_NULL_HDBC) {
    SQLHDBC connection = SQL_NULL_HDBC;
    odbc::check(SQLAllocConnect(odbc::context::environment(self), &connection), self, nullptr, ks::toId(self),
                "odbcConnect", "SQLAllocConnect");
    self->_odbcDatabaseConnection = connection;
    self->_commitsEachStatement = NO;
    odbc::check(SQLSetConnectOption(connection, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), self, nullptr, ks::toId(self),
                "odbcConnect", "SQLSetConnectOption");
  }
  KSString* connectionString = ks::as<ODBCAdaptor>(self->_adaptor)->odbcConnectionString();
  const char* text = connectionString->cString();
  size_t length = std::strlen(text);
  if (self->_debug) KSLog(str<"connect with: %s">(), odbc::maskedConnectionString(text).c_str());
  SQLCHAR out[1024] = {0};
  SQLSMALLINT outLength = 0;
  SQLRETURN rc = SQLDriverConnect(self->_odbcDatabaseConnection, static_cast<SQLHWND>(window),
                                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)),  // the call only reads it
                                  length <= 0x7FFF ? static_cast<SQLSMALLINT>(length) : SQL_NTS, out, sizeof out, &outLength,
                                  window ? SQL_DRIVER_COMPLETE_REQUIRED : SQL_DRIVER_NOPROMPT);
  odbc::check(rc, self, nullptr, ks::toId(self), "odbcConnect", "SQLDriverConnect");
  self->_isConnected = YES;
  self->_preparedOutlivesTransactions = preservesPrepared(self->_odbcDatabaseConnection) ? YES : NO;
  out[sizeof out - 1] = 0;
  return KSString::class_()->stringWithCString(reinterpret_cast<const char*>(out));
}

}  // namespace

KS_CLASS_DEFINITION(ODBCContext, OVAdaptorContext);
KS_REGISTER_CLASS(ODBCContext,
                  {
                      ks::method<initWithAdaptor>("initWithAdaptor:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<canNestTransactions>("canNestTransactions"),
                      ks::method<createAdaptorChannel>("createAdaptorChannel"),
                      ks::method<odbcConnect>("odbcConnect"),
                      ks::method<odbcDisconnect>("odbcDisconnect"),
                      ks::method<odbcDatabaseConnection>("odbcDatabaseConnection"),
                      ks::method<setOdbcDatabaseConnection>("setOdbcDatabaseConnection:"),
                      ks::method<channelWillOpen>("channelWillOpen"),
                      ks::method<channelDidClose>("channelDidClose"),
                      ks::method<channelWillBeginFetching>("channelWillBeginFetching"),
                      ks::method<channelDidEndFetching>("channelDidEndFetching"),
                      ks::method<driverCrashOnFreeConnect>("_driverCrashOnFreeConnect"),
                      ks::method<dropLostConnection>("_dropLostConnection"),
                  },
                  {},
                  {
                      ks::ivar<&ODBCContext::_odbcDatabaseConnection>("_odbcDatabaseConnection"),
                      ks::ivar<&ODBCContext::_openChannelCount>("_openChannelCount"),
                      ks::ivar<&ODBCContext::_fetchesInProgress>("_fetchesInProgress"),
                      ks::ivar<&ODBCContext::_isConnected>("_isConnected"),
                      ks::ivar<&ODBCContext::_transactionsEnded>("_transactionsEnded"),
                      ks::ivar<&ODBCContext::_connectionLost>("_connectionLost"),
                      ks::ivar<&ODBCContext::_preparedOutlivesTransactions>("_preparedOutlivesTransactions"),
                      ks::ivar<&ODBCContext::_commitsEachStatement>("_commitsEachStatement"),
                  });
KS_REGISTER_CATEGORY(ODBCContext, _ODBCErrorNotification,
                     {ks::method<odbcConnectWithWindowsHandle>("odbcConnectWithWindowsHandle:")});
