// ODBCNumberColumn: numbers in the C type the attribute's value type names
// (16-, 32- and 64-bit integers, float, double), decimal numbers as text.
// The buffer always holds a value of _cType; a decimal's text, with its
// terminator, never outgrows precision + 10 characters.
#include <cstring>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

struct Shape {
  SQLSMALLINT cType;
  int32_t capacity;
};

// The C type of a value type's first character; capacity 0 for none.
Shape shapeOfValueType(char code) {
  switch (code) {
    case 'c':
    case 'C':
    case 's':
    case 'S':
      return {SQL_C_SHORT, 2};
    case 'i':
    case 'I':
    case 'l':
    case 'L':
      return {SQL_C_LONG, 4};
    // "l" and "L" mean 32 bits here; BIGINT values are "q" and "Q".
    case 'q':
      return {SQL_C_SBIGINT, 8};
    case 'Q':
      return {SQL_C_UBIGINT, 8};
    case 'f':
      return {SQL_C_FLOAT, 4};
    case 'd':
      return {SQL_C_DOUBLE, 8};
  }
  return {0, 0};
}

ODBCNumberColumn* initWithAttributeChannel(ODBCNumberColumn* self, SEL cmd, OVAttribute* attribute,
                                           ODBCChannel* channel) {
  self = ks::as<ODBCNumberColumn>(
      ks::sendSuper<ODBCColumn*>(&ODBCNumberColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  if (attribute->valueClassName()->isEqualToString(ks::str<"KSDecimalNumber">())) {
    self->_cType = SQL_C_CHAR;
    self->_valueLength = int32_t(attribute->precision()) + 10;
    return self;
  }
  KSString* valueType = attribute->valueType();
  Shape shape = shapeOfValueType(valueType->length() ? char(valueType->characterAtIndex(0)) : 0);
  if (shape.capacity == 0) {
    KSString* className = KSStringFromClass(self->isa);
    KSRelease(self);
    ks::raise(KSInternalInconsistencyException, "*** -[%@ %s] unknown number type: \"%@\"", className,
              sel_getName(cmd), valueType);
  }
  self->_cType = shape.cType;
  self->_valueLength = shape.capacity;
  return self;
}

template <class T>
T read(const void* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

id buildValue(ODBCNumberColumn* self, SEL, const void* bytes, SQLLEN length, KSZone* zone) {
  if (length == SQL_NULL_DATA) return OVNull::class_()->null();
  KSNumber* number = KSNumber::class_()->allocWithZone(zone);
  switch (self->_cType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      return number->initWithShort(read<int16_t>(bytes));
    case SQL_C_USHORT:
      return number->initWithUnsignedShort(read<uint16_t>(bytes));
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:  // taken as signed, as the value type of 32-bit columns reads it
      return number->initWithInt(read<int32_t>(bytes));
    case SQL_C_SBIGINT:
      return number->initWithLongLong(read<int64_t>(bytes));
    case SQL_C_UBIGINT:
      return number->initWithUnsignedLongLong(read<uint64_t>(bytes));
    case SQL_C_FLOAT:
      return number->initWithFloat(read<float>(bytes));
    case SQL_C_DOUBLE:
      return number->initWithDouble(read<double>(bytes));
  }
  KSRelease(number);
  if (self->_cType != SQL_C_CHAR) return OVNull::class_()->null();
  KSString* text = KSString::class_()
                       ->alloc()
                       ->initWithBytes_length_encoding(bytes, uint32_t(length), KSASCIIStringEncoding)
                       ->autorelease();
  return KSDecimalNumber::class_()->allocWithZone(zone)->initWithString(text);
}

template <class T>
void store(ODBCColumn* self, T value) {
  std::memcpy(self->_value, &value, sizeof value);
  self->_returnedLength = sizeof value;
}

void takeConverted(ODBCColumn* self, id value, id converted, odbccolumn::ConvertedKind kind) {
  // A number the caller vouches for is one by its class; any other is checked.
  KSNumber* number =
      kind == odbccolumn::ConvertedKind::Number ? ks::asUnchecked<KSNumber>(converted) : ks::as<KSNumber>(converted);
  if (!self->_value) self->allocateValue();
  switch (self->_cType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      return store(self, int16_t(number->shortValue()));
    case SQL_C_USHORT:
      return store(self, uint16_t(number->unsignedShortValue()));
    case SQL_C_LONG:
    case SQL_C_SLONG:
      return store(self, int32_t(number->intValue()));
    case SQL_C_ULONG:
      return store(self, uint32_t(number->unsignedIntValue()));
    case SQL_C_SBIGINT:
      return store(self, int64_t(number->longLongValue()));
    case SQL_C_UBIGINT:
      return store(self, uint64_t(number->unsignedLongLongValue()));
    case SQL_C_FLOAT:
      return store(self, number->floatValue());
    case SQL_C_DOUBLE:
      return store(self, number->doubleValue());
  }
  // A decimal's text: refused, like a byte value beyond its width, when it
  // would not fit the buffer the statement reads.
  const char* text = number->stringValue()->lossyCString();
  size_t length = std::strlen(text);
  if (length > size_t(self->_valueLength)) odbccolumn::raiseTooLong(self, value, uint32_t(length), self->_valueLength);
  std::memcpy(self->_value, text, length + 1);
  self->_returnedLength = SQL_NTS;
}

void takeInputValue(ODBCNumberColumn* self, SEL, id value) {
  if (value == ks::toId(OVNull::class_()->null())) {
    self->_returnedLength = SQL_NULL_DATA;
    return;
  }
  takeConverted(self, value, self->_attribute->adaptorValueByConvertingAttributeValue(value),
                odbccolumn::ConvertedKind::Ask);
}

}  // namespace

odbccolumn::ValueTaker odbccolumn::numberTaker(IMP imp) {
  return imp == reinterpret_cast<IMP>(takeInputValue) ? takeConverted : nullptr;
}

KS_CLASS_DEFINITION(ODBCNumberColumn, ODBCColumn);
KS_REGISTER_CLASS(ODBCNumberColumn, {
                                        ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                        ks::method<buildValue>("buildValueFromSQLValue:length:zone:"),
                                        ks::method<takeInputValue>("takeInputValue:"),
                                    });
