// ODBCColumn: the placeholder that picks the concrete column class, and what
// every column shares: its buffer, result columns bound or read with
// SQLGetData (long values in pieces), and parameters. A column holds a buffer
// of _valueLength + 1 bytes exactly while _value is not null; a value built
// from a bound buffer never reads past it.
#include "adaptors/odbc/ODBCColumn.h"

#include <cstring>
#include <memory>

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "adaptors/odbc/OVAttribute+ODBC.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

static_assert(sizeof(SQLLEN) == sizeof(long) && SQLLEN(-1) < 0, "the face keeps length words as long");

namespace {

using ks::sel;

// Made on first use and never freed: its initWithAttribute:channel: answers
// a new concrete column, and it is never one itself.
ODBCColumn* placeholder() {
  static ODBCColumn* shared = ks::as<ODBCColumn>(KSAllocateObject(ODBCColumn::class_(), 0, nullptr));
  return shared;
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == ODBCColumn::class_()) return placeholder();
  return KSAllocateObject(self, 0, zone);
}

Class columnClassForAttribute(Class, SEL, OVAttribute* attribute) {
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      return ODBCNumberColumn::class_();
    case OVAdaptorCharactersType:
    case OVAdaptorBytesType: {
      uint32_t width = attribute->width();
      if (width == 0 || width > uint32_t(odbccolumn::longValueLimit())) return ODBCLongByteColumn::class_();
      return ODBCByteColumn::class_();
    }
    case OVAdaptorDateType:
      return ODBCDateColumn::class_();
  }
  return ODBCByteColumn::class_();
}

// ---- Initialisation and the buffer.

ODBCColumn* initWithAttributeChannel(ODBCColumn* self, SEL, OVAttribute* attribute, ODBCChannel* channel) {
  if (self == placeholder()) {
    Class concrete = ODBCColumn::class_()->columnClassForAttribute(attribute);
    ODBCColumn* column = ks::as<ODBCColumn>(KSAllocateObject(concrete, 0, nullptr));
    return column->initWithAttribute_channel(attribute, channel);
  }
  self = ks::sendSuper<ODBCColumn*>(&ODBCColumn::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_cType = SQL_C_CHAR;
  self->_valueLength = int32_t(attribute->width());
  self->_returnedLength = SQL_NO_TOTAL;
  self->_useBinding = YES;
  self->_column = 0;
  self->_statement = nullptr;
  self->_value = nullptr;
  self->_attribute = KSRetain(attribute);
  self->_adaptorValueType = attribute->adaptorValueType();
  self->_channel = channel;
  self->_encoding = channel->adaptorContext()->adaptor()->databaseEncoding();
  self->_knowsSQLType = NO;
  self->_parameterBound = NO;
  self->_parameterHeld = NO;
  self->_trimsTrailingBlanks =
      self->_adaptorValueType == OVAdaptorCharactersType && odbccolumn::ownSQLType(self) == SQL_CHAR;
  return self;
}

void dealloc(ODBCColumn* self, SEL) {
  KSRelease(self->_attribute);
  KSRelease(self->_probeValue);
  if (self->_value) KSZoneFree(KSZoneFromPointer(self), self->_value);
  ks::sendSuper<void>(&ODBCColumn::_obrt_class, self, sel<"dealloc">());
}

void allocateValue(ODBCColumn* self, SEL cmd) {
  if (self->_value)
    ks::raise(OVGeneralAdaptorException, "-[%@ %@]: memory already allocated", KSStringFromClass(self->isa),
              KSStringFromSelector(cmd));
  if (self->_valueLength < 0)
    ks::raise(OVGeneralAdaptorException, "-[%@ %@]: Unable to allocate memory", KSStringFromClass(self->isa),
              KSStringFromSelector(cmd));
  auto* bytes = static_cast<char*>(KSZoneMalloc(KSZoneFromPointer(self), size_t(self->_valueLength) + 1));
  bytes[self->_valueLength] = 0;
  self->_value = bytes;
}

void freeValue(ODBCColumn* self, SEL cmd) {
  if (!self->_value)
    ks::raise(OVGeneralAdaptorException, "-[%@ %@]: Nothing to free!", KSStringFromClass(self->isa),
              KSStringFromSelector(cmd));
  KSZoneFree(KSZoneFromPointer(self), self->_value);
  self->_value = nullptr;
}

BOOL couldBind(ODBCColumn*, SEL) { return YES; }
void* parameterValuePtr(ODBCColumn* self, SEL) { return self->_value; }
SQLLEN* strLenOrIndPtr(ODBCColumn* self, SEL) { return &self->_returnedLength; }

// ---- Result columns.

// A character column trims its trailing blanks only when its SQL type is
// CHAR: the model's type when the attribute has one, else the type the
// driver gives the result column (SQLite reports VARCHAR for CHAR columns,
// and pads nothing).
void noteResultType(ODBCColumn* self, uint32_t column, void* statement) {
  if (self->_adaptorValueType != OVAdaptorCharactersType) return;
  if (odbccolumn::ownSQLType(self) != 0) return;
  SQLLEN type = 0;
  SQLRETURN result = SQLColAttributes(statement, SQLUSMALLINT(column), SQL_COLUMN_TYPE, nullptr, 0, nullptr, &type);
  if (SQL_SUCCEEDED(result)) self->_trimsTrailingBlanks = type == SQL_CHAR || type == SQL_WCHAR;
}

void bindToColumn(ODBCColumn* self, SEL cmd, uint32_t column, void* statement) {
  if (!self->_value) self->allocateValue();
  self->_column = column;
  self->_statement = statement;
  SQLRETURN result = SQLBindCol(statement, SQLUSMALLINT(column), self->_cType, self->_value, self->_valueLength,
                                &self->_returnedLength);
  if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) self->freeValue();
  odbccolumn::check(self, cmd, result, "SQLBindCol");
}

void connectToColumn(ODBCColumn* self, SEL, uint32_t column, void* statement, BOOL binding) {
  noteResultType(self, column, statement);
  if (binding && self->couldBind()) {
    self->bindToColumn_ofStatement(column, statement);
    self->_useBinding = YES;
    return;
  }
  if (!self->_value) self->allocateValue();
  self->_column = column;
  self->_statement = statement;
  self->_useBinding = NO;
}

// A bound buffer holds the whole value or the value is refused: the length
// word of a longer value (or SQL_NO_TOTAL) would make the value of bytes
// past the buffer.
void checkBoundLength(ODBCColumn* self, SEL cmd) {
  if (self->_cType != SQL_C_CHAR && self->_cType != SQL_C_BINARY) return;
  SQLLEN length = self->_returnedLength;
  if (length == SQL_NULL_DATA) return;
  if (length != SQL_NO_TOTAL && length <= odbccolumn::usableLength(self)) return;
  KSString* told = length == SQL_NO_TOTAL ? ks::format("unknown (SQL_NO_TOTAL)") : ks::format("%ld bytes", long(length));
  ks::raise(OVGeneralAdaptorException,
            "-[%@ %@]: the value of attribute \"%@\" is %@ long, more than its bound buffer of %d bytes holds",
            KSStringFromClass(self->isa), KSStringFromSelector(cmd), self->_attribute->name(), told,
            int(odbccolumn::usableLength(self)));
}

// The bytes of one piece of a long value that the length word describes.
uint32_t pieceLength(ODBCColumn* self) {
  int32_t usable = odbccolumn::usableLength(self);
  SQLLEN length = self->_returnedLength;
  if (length == SQL_NO_TOTAL || length > usable) return uint32_t(usable);
  return length < 0 ? 0 : uint32_t(length);
}

SQLRETURN getData(ODBCColumn* self) {
  self->_returnedLength = SQL_NO_TOTAL;
  return SQLGetData(self->_statement, SQLUSMALLINT(self->_column), self->_cType, self->_value, self->_valueLength,
                    &self->_returnedLength);
}

id fetchWithZone(ODBCColumn* self, SEL cmd, KSZone* zone) {
  if (self->_useBinding) {
    checkBoundLength(self, cmd);
    return self->buildValueFromSQLValue_length_zone(self->_value, self->_returnedLength, zone);
  }
  SQLRETURN result = getData(self);
  KSArray* states = odbccolumn::check(self, cmd, result, "SQLGetData");
  if (self->_returnedLength == SQL_NULL_DATA) return OVNull::class_()->null();
  // The diagnostics say "01004" for a cut value; a length word beyond the
  // buffer says so too, whatever diagnostics the driver kept.
  int32_t usable = odbccolumn::usableLength(self);
  BOOL truncated = states->containsObject(ks::str<"01004">()) ||
                   (result == SQL_SUCCESS_WITH_INFO &&
                    (self->_returnedLength == SQL_NO_TOTAL || self->_returnedLength > usable));
  if (!truncated) return self->buildValueFromSQLValue_length_zone(self->_value, self->_returnedLength, zone);

  uint32_t room = self->_returnedLength > usable && self->_returnedLength < SQLLEN(UINT32_MAX)
                      ? uint32_t(self->_returnedLength)
                      : uint32_t(usable) * 2;
  KSMutableData* gathered = KSMutableData::class_()->alloc()->initWithCapacity(room)->autorelease();
  gathered->appendBytes_length(self->_value, pieceLength(self));
  if (odbccolumn::isDebugEnabled(self)) KSLog(ks::str<"%@ fetching the remaining data">(), self);
  do {
    result = getData(self);
    if (result != SQL_SUCCESS && result != SQL_NO_DATA) odbccolumn::check(self, cmd, result, "SQLGetData");
    if (result != SQL_NO_DATA) gathered->appendBytes_length(self->_value, pieceLength(self));
  } while (result == SQL_SUCCESS_WITH_INFO);
  return self->buildValueFromSQLValue_length_zone(gathered->bytes(), SQLLEN(gathered->length()), zone);
}

id buildValue(ODBCColumn* self, SEL cmd, const void*, SQLLEN, KSZone*) {
  ks::raise(OVGeneralAdaptorException, "-[%@ %@] should be implemented by the subclass",
            KSStringFromClass(self->isa), KSStringFromSelector(cmd));
}

// ---- Parameters.

// The SQL type a value of this column goes as when the attribute's external
// type names none the adaptor knows.
SQLSMALLINT defaultSQLType(ODBCColumn* self) {
  BOOL isLong = self->isKindOfClass(ODBCLongByteColumn::class_());
  switch (self->_cType) {
    case SQL_C_CHAR:
      if (self->_adaptorValueType == OVAdaptorNumberType) return SQL_DECIMAL;
      return isLong ? SQL_LONGVARCHAR : SQL_VARCHAR;
    case SQL_C_BINARY:
      return isLong ? SQL_LONGVARBINARY : SQL_VARBINARY;
    case SQL_C_SHORT:
      return SQL_SMALLINT;
    case SQL_C_LONG:
      return SQL_INTEGER;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return SQL_BIGINT;
    case SQL_C_FLOAT:
      return SQL_REAL;
    case SQL_C_DOUBLE:
      return SQL_DOUBLE;
    case SQL_C_TIMESTAMP:
      return SQL_TIMESTAMP;
  }
  return SQL_VARCHAR;
}

void bindAttribute(ODBCColumn* self, SEL cmd, OVAttribute* attribute, uint32_t column, void* statement) {
  // Vouched for this one binding only.
  bool held = self->_parameterHeld && self->_parameterBound && self->_statement == statement && self->_column == column;
  self->_parameterHeld = NO;
  bool own = attribute == self->_attribute;
  SQLSMALLINT sqlType = SQLSMALLINT(own ? odbccolumn::ownSQLType(self) : odbccolumn::sqlTypeOfAttribute(attribute));
  if (sqlType == 0) sqlType = defaultSQLType(self);
  self->_statement = statement;
  self->_column = column;
  SQLULEN size = 0;
  switch (own ? self->_adaptorValueType : attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      size = attribute->precision();
      break;
    case OVAdaptorCharactersType:
    case OVAdaptorBytesType:
      size = attribute->width();
      break;
    case OVAdaptorDateType:
      size = 23;
      break;
  }
  if (!self->_value) self->allocateValue();
  SQLSMALLINT direction = SQL_PARAM_INPUT;
  switch (attribute->parameterDirection()) {
    case OVOutParameter:
      direction = SQL_PARAM_OUTPUT;
      break;
    case OVInOutParameter:
      direction = SQL_PARAM_INPUT_OUTPUT;
      break;
    default:
      break;
  }
  auto scale = SQLSMALLINT(attribute->scale());
  void* value = self->parameterValuePtr();
  SQLLEN* lengthWord = self->strLenOrIndPtr();
  // The statement still holds this very binding: a save binds the same
  // parameters row after row, and only the buffers' contents change.
  if (held && self->_boundDirection == direction && self->_boundSQLType == sqlType &&
      self->_boundSize == size && self->_boundScale == scale && self->_boundValue == value &&
      self->_boundValueLength == self->_valueLength && self->_boundLengthWord == lengthWord)
    return;
  self->_parameterBound = NO;
  SQLRETURN result = SQLBindParameter(statement, SQLUSMALLINT(column), direction, self->_cType, sqlType, size, scale,
                                      value, self->_valueLength, lengthWord);
  if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) self->freeValue();
  odbccolumn::check(self, cmd, result, "SQLBindParameter");
  self->_parameterBound = YES;
  self->_boundDirection = direction;
  self->_boundSQLType = sqlType;
  self->_boundSize = size;
  self->_boundScale = scale;
  self->_boundValue = value;
  self->_boundValueLength = self->_valueLength;
  self->_boundLengthWord = lengthWord;
}

void takeInputValue(ODBCColumn*, SEL, id) {
  ks::raise(OVGeneralAdaptorException, "takeInputValue: should be implemented by the subclass");
}

}  // namespace

// ---- What the column classes share.

namespace odbccolumn {

ODBCContext* contextOf(ODBCColumn* self) { return ks::as<ODBCContext>(self->_channel->adaptorContext()); }

KSArray* check(ODBCColumn* self, SEL cmd, SQLRETURN result, const char* function) {
  return odbc::check(result, contextOf(self), self->_channel, self, sel_getName(cmd), function);
}

void checkRaising(ODBCColumn* self, SEL cmd, SQLRETURN result, const char* function) {
  if (result == SQL_SUCCESS) return;
  contextOf(self)->odbcErrorWithChannel_sender_methodName_functionName_raise(
      self->_channel, self, KSStringFromSelector(cmd), KSString::class_()->stringWithCString(function), YES);
}

BOOL isDebugEnabled(ODBCColumn* self) { return contextOf(self)->isDebugEnabled(); }

KSDictionary* driverInfo(ODBCColumn* self) { return ks::as<ODBCAdaptor>(contextOf(self)->adaptor())->driverInfo(); }

int32_t sqlTypeOfAttribute(OVAttribute* attribute) {
  // An attribute outside a model (a result described by the driver) has no
  // type information to ask.
  if (!attribute->externalType()->length() || !attribute->entity()) return 0;
  return odbc::odbcType(attribute);
}

int32_t ownSQLType(ODBCColumn* self) {
  if (!self->_knowsSQLType) {
    self->_sqlType = sqlTypeOfAttribute(self->_attribute);
    self->_knowsSQLType = YES;
  }
  return self->_sqlType;
}

int32_t longValueLimit() { return int32_t(KSRoundDownToMultipleOfPageSize(65535)); }

uint32_t maxBytesPerCharacter(KSStringEncoding encoding) {
  switch (encoding) {
    case KSUTF8StringEncoding:
    case KSUnicodeStringEncoding:
      return 4;
    case KSJapaneseEUCStringEncoding:
      return 3;
    case KSShiftJISStringEncoding:
      return 2;
    case KSISO2022JPStringEncoding:
      return 8;  // a shift sequence in and out around each character at worst
    case KSNonLossyASCIIStringEncoding:
      return 12;  // "\uXXXX" for each half of a surrogate pair
  }
  return 1;
}

uint32_t characterCount(KSString* string) {
  uint32_t length = string->length();
  if (length == 0) return 0;
  // Values of columns of fixed width are short: read them on the stack.
  unichar stack[256];
  std::unique_ptr<unichar[]> heap(length > 256 ? new unichar[length] : nullptr);
  unichar* characters = heap ? heap.get() : stack;
  string->getCharacters(characters);
  uint32_t count = 0;
  for (uint32_t i = 0; i < length; i++)
    if (characters[i] < 0xDC00 || characters[i] > 0xDFFF) count++;
  return count;
}

KSData* inputBytes(ODBCColumn* self, id value) {
  id bytes = value;
  if (ks::rootFace(value)->isKindOfClass(KSString::class_()))
    bytes = ks::as<KSString>(value)->dataUsingEncoding_allowLossyConversion(self->_encoding, YES);
  if (!ks::rootFace(bytes)->isKindOfClass(KSData::class_()))
    ks::raise(OVGeneralAdaptorException, "unable to create a byte representation for class \"%@\"",
              KSStringFromClass(value ? value->isa : nullptr));
  return ks::as<KSData>(bytes);
}

void raiseTooLong(ODBCColumn* self, id value, uint32_t length, uint32_t limit) {
  ks::raise(OVGeneralAdaptorException,
            "unable to take the input value: %@ for attribute \"%@\" because the length of the value (%i) exceeds "
            "the externalSize of the attribute (%i)",
            value, self->_attribute->name(), int(length), int(limit));
}

int32_t usableLength(ODBCColumn* self) {
  return self->_cType == SQL_C_CHAR ? self->_valueLength - 1 : self->_valueLength;
}

ValueTaker ownValueTaker(Class cls) {
  IMP imp = class_lookupMethod(cls, sel<"takeInputValue:">());
  if (ValueTaker taker = numberTaker(imp)) return taker;
  return byteTaker(imp);
}

}  // namespace odbccolumn

KS_CLASS_DEFINITION(ODBCColumn, KSObject);
KS_REGISTER_CLASS(ODBCColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<allocateValue>("allocateValue"),
                      ks::method<freeValue>("freeValue"),
                      ks::method<couldBind>("couldBind"),
                      ks::method<parameterValuePtr>("parameterValuePtr"),
                      ks::method<strLenOrIndPtr>("strLenOrIndPtr"),
                      ks::method<connectToColumn>("connectToColumn:ofStatement:useBinding:"),
                      ks::method<bindToColumn>("bindToColumn:ofStatement:"),
                      ks::method<fetchWithZone>("fetchWithZone:"),
                      ks::method<buildValue>("buildValueFromSQLValue:length:zone:"),
                      ks::method<bindAttribute>("bindAttribute:forInputColumn:ofStatement:"),
                      ks::method<takeInputValue>("takeInputValue:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<columnClassForAttribute>("columnClassForAttribute:"),
                  },
                  {
                      ks::ivar<&ODBCColumn::_attribute>("_attribute"),
                      ks::ivar<&ODBCColumn::_cType>("_cType"),
                      ks::ivar<&ODBCColumn::_value>("_value"),
                      ks::ivar<&ODBCColumn::_valueLength>("_valueLength"),
                      ks::ivar<&ODBCColumn::_returnedLength>("_returnedLength"),
                      ks::ivar<&ODBCColumn::_column>("_column"),
                      ks::ivar<&ODBCColumn::_statement>("_statement"),
                      ks::ivar<&ODBCColumn::_useBinding>("_useBinding"),
                      ks::ivar<&ODBCColumn::_encoding>("_encoding"),
                      ks::ivar<&ODBCColumn::_channel>("_channel"),
                      ks::ivar<&ODBCColumn::_adaptorValueType>("_adaptorValueType"),
                      ks::ivar<&ODBCColumn::_trimsTrailingBlanks>("_trimsTrailingBlanks"),
                      ks::ivar<&ODBCColumn::_sqlType>("_sqlType"),
                      ks::ivar<&ODBCColumn::_knowsSQLType>("_knowsSQLType"),
                  });
