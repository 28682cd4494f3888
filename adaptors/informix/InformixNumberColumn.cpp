// InformixNumberColumn: numbers fetched in the client type their value
// class and value type call for; decimals come as the library's base-100
// decimal records. A record claiming more digits than it holds cannot be
// read and raises rather than reading past it.
#include <cstring>
#include <string>

#include "adaptors/informix/_InformixColumnSupport.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

void setLengthAndType(InformixNumberColumn* self, SEL cmd, OVAttribute* attribute) {
  KSString* valueClass = attribute->valueClassName();
  if (valueClass && valueClass->isEqualToString(ks::str<"KSDecimalNumber">())) {
    self->_clientType = IFX_C_DECIMAL;
    self->_columnLength = sizeof(ifx_decimal);
    return;
  }
  KSString* valueType = attribute->valueType();
  char kind = valueType && valueType->length() > 0 ? static_cast<char>(valueType->characterAtIndex(0)) : 0;
  switch (kind) {
    case 'c': case 'C': case 's': case 'S':
      self->_clientType = IFX_C_SHORT;
      self->_columnLength = 2;
      return;
    case 'i': case 'I': case 'l': case 'L':
      self->_clientType = IFX_C_LONG;
      self->_columnLength = 4;
      return;
    case 'd':
      self->_clientType = IFX_C_DOUBLE;
      self->_columnLength = 8;
      return;
    case 'f':
      self->_clientType = IFX_C_FLOAT;
      self->_columnLength = 4;
      return;
    case 'q': case 'Q':
      ks::raise(KSInternalInconsistencyException, "*** -[%@ %s] long long is not supported (yet) by Informix.",
                KSStringFromClass(self->isa), sel_getName(cmd));
    default:
      ks::raise(KSInternalInconsistencyException,
                "Unable to create an InformixNumberColumn corresponding to attribute \"%@\" in entity \"%@\". The "
                "attribute has a valueClass of KSNumber, but it has an invalid valueType of %@ (it should be one of "
                "c, s, i, l, f, d, C, S, I, or L).",
                attribute->name(), attribute->entity() ? attribute->entity()->name() : nil, valueType);
  }
}

InformixColumn* initWithAttributeChannel(InformixNumberColumn* self, SEL, OVAttribute* attribute,
                                         OVAdaptorChannel* channel) {
  self = ks::sendSuper<InformixNumberColumn*>(&InformixNumberColumn::_obrt_class, self,
                                              sel<"initWithAttribute:channel:">(), attribute, channel);
  if (!self) return nil;
  KS_DURING
    self->setColumnLengthAndClientTypeForAttribute(attribute);
  KS_HANDLER
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
  return self;
}

BOOL define(InformixColumn* self, SEL, informix_cursor* cursor, int32_t position, int32_t capacity) {
  return informix::column::define(self, cursor, position, capacity);
}

// The digit count and exponent come from the server; a count past the
// record's 16 digits, or a power of ten the decimal type cannot hold, is
// refused before any digit is read.
id decimalFrom(InformixColumn* self, const ifx_decimal& record, KSZone* zone) {
  if (record.sign < 0) return ks::toId(OVNull::class_()->null());
  if (record.count < 0 || record.count > 16) informix::column::unreadable(self, "a decimal of more than 16 digits");
  KSDecimal sum{};
  for (int i = 0; i < record.count; i++) {
    int power = 2 * (record.exponent - i - 1);
    if (power < -128 || power > 127) informix::column::unreadable(self, "a decimal out of range");
    auto digit = static_cast<uint8_t>(record.digits[i]);
    if (digit == 0) continue;
    KSDecimal term{};
    term._exponent = power;
    term._length = 1;
    term._mantissa[0] = digit;
    KSDecimal next;
    if (KSDecimalAdd(&next, &sum, &term, KSRoundPlain) != KSCalculationNoError)
      ks::raise(KSDecimalNumberExactnessException, "InformixNumberColumn encountered lose of precision");
    sum = next;
  }
  if (record.sign == 0 && record.count > 0) sum._isNegative = 1;
  return ks::toId(KSDecimalNumber::class_()->allocWithZone(zone)->initWithDecimal(sum));
}

id fetch(InformixColumn* self, SEL, int32_t index, KSZone* zone) {
  const char* data = informix::column::rowData(self, index);
  if (!data) return ks::toId(OVNull::class_()->null());
  if (self->_clientType == IFX_C_DECIMAL) {
    ifx_decimal record;
    std::memcpy(&record, data, sizeof record);
    return decimalFrom(self, record, zone);
  }
  KSNumber* number = nullptr;
  KSNumber::Meta<KSNumber>* numbers = KSNumber::class_();
  switch (self->_clientType) {
    case IFX_C_LONG: {
      int32_t value;
      std::memcpy(&value, data, sizeof value);
      number = numbers->allocWithZone(zone)->initWithInt(value);
      break;
    }
    case IFX_C_SHORT: {
      int16_t value;
      std::memcpy(&value, data, sizeof value);
      number = numbers->allocWithZone(zone)->initWithShort(value);
      break;
    }
    case IFX_C_DOUBLE: {
      double value;
      std::memcpy(&value, data, sizeof value);
      number = numbers->allocWithZone(zone)->initWithDouble(value);
      break;
    }
    case IFX_C_FLOAT: {
      float value;
      std::memcpy(&value, data, sizeof value);
      number = numbers->allocWithZone(zone)->initWithFloat(value);
      break;
    }
    default: {
      uint32_t value;
      std::memcpy(&value, data, sizeof value);
      number = numbers->allocWithZone(zone)->initWithUnsignedInt(value);
      break;
    }
  }
  if (self->_indicator[index] != 0) {
    KSRelease(number);
    return nil;
  }
  return ks::toId(number);
}

}  // namespace

KS_CLASS_DEFINITION(InformixNumberColumn, InformixColumn);
KS_REGISTER_CLASS(InformixNumberColumn, {
                                            ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                            ks::method<setLengthAndType>("setColumnLengthAndClientTypeForAttribute:"),
                                            ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                                            ks::method<fetch>("fetchFromIndex:zone:"),
                                        });
