// The driver information of ODBCContext: one SQLGetInfo per entry, gathered
// into the dictionary that connection dictionaries cache under "driverInfo".
// A context that was disconnected when asked connects for the call and is
// disconnected again afterwards, also when a query fails.
#include "adaptors/odbc/ODBCContext.h"

#include "adaptors/odbc/_ODBCContextSupport.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

KSString* getStringInfo(ODBCContext* self, SEL, uint16_t infoType) {
  SQLCHAR buffer[1024] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(self->_odbcDatabaseConnection, infoType, buffer, sizeof buffer, &length);
  odbc::check(rc, self, nullptr, ks::toId(self), "odbcGetInfo", "SQLGetInfo");
  buffer[sizeof buffer - 1] = 0;
  return KSString::class_()->stringWithCString(reinterpret_cast<const char*>(buffer));
}

uint16_t getShortInfo(ODBCContext* self, SEL, uint16_t infoType) {
  SQLUSMALLINT value = 0;
  SQLRETURN rc = SQLGetInfo(self->_odbcDatabaseConnection, infoType, &value, sizeof value, nullptr);
  odbc::check(rc, self, nullptr, ks::toId(self), "odbcGetInfo", "SQLGetInfo");
  return value;
}

uint32_t getLongInfo(ODBCContext* self, SEL, uint16_t infoType) {
  uint32_t value = 0;
  SQLRETURN rc = SQLGetInfo(self->_odbcDatabaseConnection, infoType, &value, sizeof value, nullptr);
  odbc::check(rc, self, nullptr, ks::toId(self), "odbcGetInfo", "SQLGetInfo");
  return value;
}

// The name of a 16-bit code among names, nil for a code outside them.
KSString* named(uint16_t code, std::initializer_list<KSString*> names) {
  return code < names.size() ? names.begin()[code] : nil;
}

void query(ODBCContext* self, KSMutableDictionary* info) {
  auto put = [&](KSString* key, KSString* value) {
    if (value) info->setObject_forKey(value, key);
  };
  KSString* yes = str<"Y">();
  KSString* dbmsName = self->_getStringInfoForKey(SQL_DBMS_NAME);
  put(str<"DBMS_NAME">(), dbmsName);
  put(str<"OVF_ENABLE_SQLPUTDATA">(), dbmsName->isEqualToString(str<"ACCESS">()) ? str<"N">() : yes);
  put(str<"DBMS_VER">(), self->_getStringInfoForKey(SQL_DBMS_VER));
  put(str<"DRIVER_NAME">(), self->_getStringInfoForKey(SQL_DRIVER_NAME));
  put(str<"DRIVER_VER">(), self->_getStringInfoForKey(SQL_DRIVER_VER));
  put(str<"DRIVER_ODBC_VER">(), self->_getStringInfoForKey(SQL_DRIVER_ODBC_VER));
  put(str<"ODBC_API_CONFORMANCE">(), named(self->_getShortInfoForKey(SQL_ODBC_API_CONFORMANCE),
                                           {str<"NONE">(), str<"LEVEL1">(), str<"LEVEL2">()}));
  put(str<"ODBC_SQL_CONFORMANCE">(), named(self->_getShortInfoForKey(SQL_ODBC_SQL_CONFORMANCE),
                                           {str<"MINIMUM">(), str<"CORE">(), str<"EXTENDED">()}));
  if (self->_getShortInfoForKey(SQL_NON_NULLABLE_COLUMNS) == SQL_NNC_NON_NULL) put(str<"NON_NULLABLE_COLUMNS">(), yes);
  put(str<"SQL_IDENTIFIER_QUOTE_CHAR">(), self->_getStringInfoForKey(SQL_IDENTIFIER_QUOTE_CHAR));
  put(str<"SQL_ODBC_SQL_OPT_IEF">(), self->_getStringInfoForKey(SQL_ODBC_SQL_OPT_IEF));
  if (self->_getLongInfoForKey(SQL_STRING_FUNCTIONS) & SQL_FN_STR_UCASE) put(str<"SQL_FN_STR_UCASE">(), yes);
  // Catalog names go as search patterns, escaped with it; a driver without
  // one reports an empty text.
  KSString* escape = self->_getStringInfoForKey(SQL_SEARCH_PATTERN_ESCAPE);
  if (escape->length()) put(str<"SQL_SEARCH_PATTERN_ESCAPE">(), escape);
}

KSDictionary* odbcDriverInfo(ODBCContext* self, SEL) {
  if (self->_debug) KSLog(str<" *** [%@ odbcDriverInfo]\n">(), self);
  bool connectedHere = false;
  if (!self->_isConnected) {
    self->odbcConnect();
    connectedHere = self->_isConnected;
  }
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionary();
  KS_DURING
    query(self, info);
  KS_HANDLER
    if (connectedHere) self->odbcDisconnect();
    localException->raise();
  KS_ENDHANDLER
  if (connectedHere) self->odbcDisconnect();
  // Immutable, as a cached property list is: a copy of it is then itself.
  return info->copy()->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCContext, DriverInfo,
                     {
                         ks::method<odbcDriverInfo>("odbcDriverInfo"),
                         ks::method<getStringInfo>("_getStringInfoForKey:"),
                         ks::method<getShortInfo>("_getShortInfoForKey:"),
                         ks::method<getLongInfo>("_getLongInfoForKey:"),
                     });
