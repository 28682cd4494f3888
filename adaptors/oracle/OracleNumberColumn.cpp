// OracleNumberColumn: numbers as 32-bit integers (3, signed; 68, unsigned),
// doubles (4), the server's variable number (6, fetched) or text (5, bound
// in place of 6). A slot only ever holds the number it was given: a value
// outside a 32-bit slot or a text longer than 39 characters is refused,
// and a fetched variable number is read inside its 22 bytes only.
#include <cstdio>
#include <cstring>

#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/_OracleColumnSupport.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVNull.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;

constexpr int32_t kVariableNumberSlot = 22;
constexpr int32_t kNumberTextSlot = 40;

void setShape(OracleNumberColumn* self, SEL cmd, OVAttribute* attribute) {
  KSString* className = attribute->valueClassName();
  if (className && className->isEqualToString(ks::str<"KSDecimalNumber">())) {
    self->_clientType = ORACLECALL_NUMBER;
    self->_columnLength = kVariableNumberSlot;
    return;
  }
  KSString* valueType = attribute->valueType();
  char code = valueType && valueType->length() ? char(valueType->characterAtIndex(0)) : 0;
  switch (code) {
    case 'c': case 's': case 'i': case 'l':
      self->_clientType = ORACLECALL_INTEGER;
      self->_columnLength = 4;
      return;
    case 'C': case 'S': case 'I': case 'L':
      self->_clientType = ORACLECALL_UNSIGNED;
      self->_columnLength = 4;
      return;
    case 'f': case 'd':
      self->_clientType = ORACLECALL_DOUBLE;
      self->_columnLength = 8;
      return;
    case 'q': case 'Q':
      ks::raise(KSInternalInconsistencyException, "*** -[%@ %s] long long is not supported by OCI.",
                KSStringFromClass(self->isa), sel_getName(cmd));
  }
  OVEntity* entity = attribute->entity();
  ks::raise(KSInternalInconsistencyException,
            "Unable to create an OracleNumberColumn corresponding to attribute \"%@\" in entity \"%@\". The attribute "
            "has a valueClass of KSNumber, but it has an invalid valueType of %@ (it should be one of c, s, i, l, f, "
            "d, C, S, I, or L).",
            attribute->name(), entity ? ks::toId(entity->name()) : nil, valueType);
}

OracleNumberColumn* initWithAttributeChannel(OracleNumberColumn* self, SEL cmd, OVAttribute* attribute,
                                             OVAdaptorChannel* channel) {
  self = ks::as<OracleNumberColumn>(
      ks::sendSuper<OracleConcreteColumn*>(&OracleNumberColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  KS_DURING
    self->setColumnLengthAndClientTypeForAttribute(attribute);
  KS_HANDLER
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
  return self;
}

template <class T>
T read(const unsigned char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

[[noreturn]] void lostPrecision() {
  ks::raise(KSDecimalNumberExactnessException, "OracleNumberColumn encountered lose of precision");
}

// The server's variable number: a length byte L, an exponent byte, then
// base-100 digits in bytes 2 to L. A length that runs past the slot is a
// fault of the row, not a number.
KSDecimalNumber* newFromVariableNumber(OracleNumberColumn* self, const unsigned char* slot, KSZone* zone) {
  unsigned length = slot[0];
  if (length >= unsigned(kVariableNumberSlot))
    ks::raise(OVGeneralAdaptorException,
              "the variable number fetched for attribute \"%@\" claims %u bytes, more than its %d-byte slot holds",
              self->_attributeName, length, kVariableNumberSlot - 1);
  KSDecimal sum{};
  if (length >= 1) {
    unsigned e = slot[1];
    bool positive = e >= 128;
    int exponent = positive ? int(e & 127) - 65 : 62 - int(e & 127);
    for (unsigned i = 2, k = 0; i <= length; i++, k++) {
      if (!positive && slot[i] == 102) break;
      int digit = positive ? int(slot[i]) - 1 : 101 - int(slot[i]);
      int power = 2 * (exponent - int(k));
      if (power < -128 || power > 127) lostPrecision();
      KSDecimal term{};
      if (digit != 0) {
        term._exponent = power;
        term._length = 1;
        term._isNegative = positive ? 0 : 1;
        term._mantissa[0] = uint16_t(digit);
      }
      if (KSDecimalAdd(&sum, &sum, &term, KSRoundPlain) != KSCalculationNoError) lostPrecision();
    }
  }
  return KSDecimalNumber::class_()->allocWithZone(zone)->initWithDecimal(sum);
}

id fetchFromIndex(OracleNumberColumn* self, SEL, int32_t row, KSZone* zone) {
  if (self->_indicator[row] == -1) return ks::toId(OVNull::class_()->null());
  const unsigned char* slot = self->_columnBuffer + size_t(self->_columnLength) * size_t(row);
  switch (self->_clientType) {
    case ORACLECALL_INTEGER:
      return KSNumber::class_()->allocWithZone(zone)->initWithInt(read<int32_t>(slot));
    case ORACLECALL_UNSIGNED:
      return KSNumber::class_()->allocWithZone(zone)->initWithUnsignedInt(read<uint32_t>(slot));
    case ORACLECALL_DOUBLE:
      return KSNumber::class_()->allocWithZone(zone)->initWithDouble(read<double>(slot));
    case ORACLECALL_CSTRING: {
      char text[kNumberTextSlot + 1] = {0};
      std::memcpy(text, slot, size_t(self->_columnLength) < sizeof text - 1 ? size_t(self->_columnLength) : sizeof text - 1);
      KSString* string = KSString::class_()->stringWithUTF8String(text);
      return KSDecimalNumber::class_()->allocWithZone(zone)->initWithString(string);
    }
  }
  return newFromVariableNumber(self, slot, zone);
}

void bindToVariable(OracleNumberColumn* self, SEL cmd, KSString* name, OracleCursorArea* cda) {
  if (self->_clientType == ORACLECALL_NUMBER) {
    self->_clientType = ORACLECALL_CSTRING;
    self->_columnLength = kNumberTextSlot;
  }
  ks::sendSuper<void>(&OracleNumberColumn::_obrt_class, self, cmd, name, cda);
}

void convertValue(OracleNumberColumn* self, SEL, id value, unsigned char* buffer) {
  KSString* text = ks::send<KSString*>(value, sel<"descriptionWithLocale:">(), oracle::column::decimalLocale());
  const char* bytes = text->cString();
  size_t length = std::strlen(bytes);
  if (length >= size_t(kNumberTextSlot)) oracle::column::refuseInput(self, value, "its text does not fit 39 characters");
  std::memcpy(buffer, bytes, length + 1);
}

// A 32-bit slot takes what intValue or unsignedIntValue makes of a number,
// which for a larger one is another number altogether.
bool fitsSlot(double value, bool isUnsigned) {
  if (isUnsigned) return value > -1.0 && value < 4294967296.0;
  return value > -2147483649.0 && value < 2147483648.0;
}

void takeInputValue(OracleNumberColumn* self, SEL, id value) {
  if (oracle::column::isNull(value)) {
    self->_indicator[0] = -1;
    return;
  }
  unsigned char* slot = self->_columnBuffer;
  switch (self->_clientType) {
    case ORACLECALL_CSTRING:
      self->convertValue_toOracleNumberBuffer(value, slot);
      break;
    case ORACLECALL_INTEGER:
    case ORACLECALL_UNSIGNED: {
      bool isUnsigned = self->_clientType == ORACLECALL_UNSIGNED;
      if (!fitsSlot(ks::send<double>(value, sel<"doubleValue">()), isUnsigned))
        oracle::column::refuseInput(self, value, "it does not fit a 32-bit integer");
      if (isUnsigned) {
        uint32_t number = ks::send<uint32_t>(value, sel<"unsignedIntValue">());
        std::memcpy(slot, &number, sizeof number);
      } else {
        int32_t number = ks::send<int32_t>(value, sel<"intValue">());
        std::memcpy(slot, &number, sizeof number);
      }
      break;
    }
    case ORACLECALL_DOUBLE: {
      double number = ks::send<double>(value, sel<"doubleValue">());
      std::memcpy(slot, &number, sizeof number);
      break;
    }
  }
  self->_indicator[0] = 0;
  self->_returnLength[0] = uint16_t(self->_columnLength);
}

}  // namespace

KS_CLASS_DEFINITION(OracleNumberColumn, OracleConcreteColumn);
KS_REGISTER_CLASS(OracleNumberColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<setShape>("setColumnLengthAndClientTypeForAttribute:"),
                      ks::method<fetchFromIndex>("fetchFromIndex:zone:"),
                      ks::method<bindToVariable>("bindToVariableNamed:withCda:"),
                      ks::method<convertValue>("convertValue:toOracleNumberBuffer:"),
                      ks::method<takeInputValue>("takeInputValue:"),
                  });
