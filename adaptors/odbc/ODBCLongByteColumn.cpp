// ODBCLongByteColumn: characters and bytes of any length. A result is read
// in pieces with SQLGetData, never bound; a parameter's buffer grows to the
// value, and a value larger than the first buffer goes at execution time
// with one SQLPutData when the data source allows it. The length word is
// turned into its data-at-execution form only while it holds a byte count.
#include <cstring>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

ODBCLongByteColumn* initWithAttributeChannel(ODBCLongByteColumn* self, SEL cmd, OVAttribute* attribute,
                                             ODBCChannel* channel) {
  self = ks::as<ODBCLongByteColumn>(
      ks::sendSuper<ODBCColumn*>(&ODBCLongByteColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  self->_valueLength = odbccolumn::longValueLimit();
  id flag = odbccolumn::driverInfo(self)->objectForKey(ks::str<"OVF_ENABLE_SQLPUTDATA">());
  self->_enableSQLPutData = ks::as<KSString>(flag)->isEqualToString(ks::str<"Y">());
  return self;
}

BOOL couldBind(ODBCLongByteColumn*, SEL) { return NO; }

BOOL sendsAtExecution(ODBCLongByteColumn* self) {
  return self->_enableSQLPutData && self->_valueLength > odbccolumn::longValueLimit();
}

// At execution time the statement hands the column itself back as the token.
void* parameterValuePtr(ODBCLongByteColumn* self, SEL) { return sendsAtExecution(self) ? self : self->_value; }

SQLLEN* strLenOrIndPtr(ODBCLongByteColumn* self, SEL) {
  if (sendsAtExecution(self) && self->_returnedLength >= 0)
    self->_returnedLength = SQL_LEN_DATA_AT_EXEC(self->_returnedLength);
  return &self->_returnedLength;
}

void takeInputValue(ODBCLongByteColumn* self, SEL, id value) {
  if (value == OVNull::class_()->null()) {
    self->_returnedLength = SQL_NULL_DATA;
    return;
  }
  KSData* bytes = odbccolumn::inputBytes(self, self->_attribute->adaptorValueByConvertingAttributeValue(value));
  uint32_t count = bytes->length();
  BOOL replaced = NO;
  if (!self->_value || count > uint32_t(self->_valueLength)) {
    if (self->_value) self->freeValue();
    self->_valueLength = int32_t(count);
    self->allocateValue();
    replaced = YES;
  }
  std::memcpy(self->_value, bytes->bytes(), count);
  self->_returnedLength = count;
  self->_valueLength = int32_t(count);
  if (replaced && self->_statement)
    self->bindAttribute_forInputColumn_ofStatement(self->_attribute, self->_column, self->_statement);
}

void putLongData(ODBCLongByteColumn* self, SEL cmd) {
  SQLRETURN result = SQLPutData(self->_statement, self->_value, self->_valueLength);
  odbccolumn::checkRaising(self, cmd, result, "SQLPutData");
}

}  // namespace

KS_CLASS_DEFINITION(ODBCLongByteColumn, ODBCByteColumn);
KS_REGISTER_CLASS(ODBCLongByteColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<couldBind>("couldBind"),
                      ks::method<parameterValuePtr>("parameterValuePtr"),
                      ks::method<strLenOrIndPtr>("strLenOrIndPtr"),
                      ks::method<takeInputValue>("takeInputValue:"),
                      ks::method<putLongData>("putLongData"),
                  },
                  {}, {ks::ivar<&ODBCLongByteColumn::_enableSQLPutData>("_enableSQLPutData")});
