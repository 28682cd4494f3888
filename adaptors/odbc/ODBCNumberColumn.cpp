// ODBCNumberColumn: numbers in the C type the attribute's value type names
// (16-, 32- and 64-bit integers, float, double), decimal numbers as text.
// The buffer always holds a value of _cType; a decimal's text, with its
// terminator, never outgrows precision + 10 characters.
#include <cstdint>
#include <cstring>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSConcreteNumber.h"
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
#include "runtime/obrt.h"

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

// ---- Numbers read from their field (odbccolumn::numberFieldStore).

// The type code of the getter takeConverted sends for a C type; 0 for text.
char getterTypeOf(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      return 's';
    case SQL_C_USHORT:
      return 'S';
    case SQL_C_LONG:
    case SQL_C_SLONG:
      return 'i';
    case SQL_C_ULONG:
      return 'I';
    case SQL_C_SBIGINT:
      return 'q';
    case SQL_C_UBIGINT:
      return 'Q';
    case SQL_C_FLOAT:
      return 'f';
    case SQL_C_DOUBLE:
      return 'd';
  }
  return 0;
}

SEL getterOf(char type) {
  switch (type) {
    case 's': return sel<"shortValue">();
    case 'S': return sel<"unsignedShortValue">();
    case 'i': return sel<"intValue">();
    case 'I': return sel<"unsignedIntValue">();
    case 'q': return sel<"longLongValue">();
    case 'Q': return sel<"unsignedLongLongValue">();
    case 'f': return sel<"floatValue">();
    case 'd': return sel<"doubleValue">();
  }
  return nullptr;
}

constexpr char kConcreteTypes[] = "sSiIqQfd";

bool isFloating(char type) { return type == 'f' || type == 'd'; }

// As takeConverted stores T(number->getter()), the getter answering the
// field of the concrete face F converted to its own type.
template <class F, class T>
void storeField(ODBCColumn* self, id number) {
  if (!self->_value) self->allocateValue();
  store(self, T(ks::asUnchecked<F>(number)->value));
}

template <class T>
odbccolumn::ValueStore storeFrom(char source) {
  switch (source) {
    case 's': return storeField<KSshortNumber, T>;
    case 'S': return storeField<KSunsignedShortNumber, T>;
    case 'i': return storeField<KSintNumber, T>;
    case 'I': return storeField<KSunsignedIntNumber, T>;
    case 'q': return storeField<KSlongLongNumber, T>;
    case 'Q': return storeField<KSunsignedLongLongNumber, T>;
    case 'f': return storeField<KSfloatNumber, T>;
    case 'd': return storeField<KSdoubleNumber, T>;
  }
  return nullptr;
}

odbccolumn::ValueStore storeInto(char target, char source) {
  switch (target) {
    case 's': return storeFrom<int16_t>(source);
    case 'S': return storeFrom<uint16_t>(source);
    case 'i': return storeFrom<int32_t>(source);
    case 'I': return storeFrom<uint32_t>(source);
    case 'q': return storeFrom<int64_t>(source);
    case 'Q': return storeFrom<uint64_t>(source);
    case 'f': return storeFrom<float>(source);
    case 'd': return storeFrom<double>(source);
  }
  return nullptr;
}

// The concrete type whose own getter cls runs for that type and whose own
// obrtType it answers with; 0 for none.
char ownConcreteType(Class cls) {
  for (const char* type = kConcreteTypes; *type; type++)
    if (class_lookupMethod(cls, getterOf(*type)) == ks::concreteNumberGetterMethod(*type) &&
        class_lookupMethod(cls, sel<"obrtType">()) == ks::concreteNumberTypeMethod(*type))
      return *type;
  return 0;
}

}  // namespace

odbccolumn::ValueTaker odbccolumn::numberTaker(IMP imp) {
  return imp == reinterpret_cast<IMP>(takeInputValue) ? takeConverted : nullptr;
}

bool odbccolumn::isNumberTaker(ValueTaker take) { return take == takeConverted; }

odbccolumn::ValueStore odbccolumn::numberFieldStore(ODBCColumn* self, Class cls) {
  char target = getterTypeOf(self->_cType);
  if (!target || !cls) return nullptr;
  IMP getter = class_lookupMethod(cls, getterOf(target));
  char source = 0;
  if (getter == ks::concreteNumberGetterMethod(target)) {
    // The getter of the target's own type reads the field as it stands.
    source = target;
  } else if (getter == ks::numberConvertingGetterMethod(target)) {
    source = ownConcreteType(cls);
  }
  // A floating value becomes an integer by rules of its own (see KSNumber.cpp).
  if (!source || (isFloating(source) && !isFloating(target))) return nullptr;
  return storeInto(target, source);
}

// A signed integer is kept in the smallest of the three kinds that holds
// it, as the number placeholder makes it: a kept number of another kind
// would compare by other rules.
id odbccolumn::probeValue(ODBCColumn* self) {
  // Asked once per key of a row.
  auto ownValues = [](Class cls) {
    return class_lookupMethod(cls, sel<"buildValueFromSQLValue:length:zone:">()) ==
               reinterpret_cast<IMP>(&buildValue) &&
           class_lookupMethod(cls, sel<"fetchWithZone:">()) ==
               class_lookupMethod(ODBCColumn::class_(), sel<"fetchWithZone:">());
  };
  if (!self->_useBinding || self->_returnedLength == SQL_NULL_DATA || !ownValues(self->isa)) return nil;
  int64_t v;
  switch (self->_cType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      v = read<int16_t>(self->_value);
      break;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:  // taken as signed, as buildValue takes it
      v = read<int32_t>(self->_value);
      break;
    case SQL_C_SBIGINT:
      v = read<int64_t>(self->_value);
      break;
    default:
      return nil;
  }
  const char type = ks::signedNumberType(v);
  Class kind = type == 's'   ? static_cast<Class>(KSshortNumber::class_())
               : type == 'i' ? static_cast<Class>(KSintNumber::class_())
                             : static_cast<Class>(KSlongLongNumber::class_());
  id kept = self->_probeValue;
  // A number someone else holds stays as it is: it is theirs from now on.
  if (kept && (kept->isa != kind || ks::rootFace(kept)->retainCount() != 1)) {
    self->_probeValue = nil;
    KSRelease(kept);
    kept = nil;
  }
  if (!kept) return self->_probeValue = KSNumber::class_()->alloc()->initWithLongLong(v);
  if (type == 's')
    static_cast<KSshortNumber*>(kept)->value = int16_t(v);
  else if (type == 'i')
    static_cast<KSintNumber*>(kept)->value = int32_t(v);
  else
    static_cast<KSlongLongNumber*>(kept)->value = v;
  return kept;
}

KS_CLASS_DEFINITION(ODBCNumberColumn, ODBCColumn);
KS_REGISTER_CLASS(ODBCNumberColumn, {
                                        ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                        ks::method<buildValue>("buildValueFromSQLValue:length:zone:"),
                                        ks::method<takeInputValue>("takeInputValue:"),
                                    });
