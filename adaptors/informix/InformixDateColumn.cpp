// InformixDateColumn: DATE values as day numbers, DATETIME values extended
// by the client library to YEAR TO SECOND. A day number or a datetime the
// library cannot convert raises, naming the attribute, rather than making a
// date of year 0.
#include <cstring>

#include "adaptors/informix/_InformixColumnSupport.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

constexpr int16_t kYearToSecond = 0x0E0A;

InformixColumn* initWithAttributeChannel(InformixColumn* self, SEL, OVAttribute* attribute, OVAdaptorChannel* channel) {
  self = ks::sendSuper<InformixColumn*>(&InformixDateColumn::_obrt_class, self, sel<"initWithAttribute:channel:">(),
                                        attribute, channel);
  if (!self) return nil;
  KSString* type = attribute->externalType();
  bool datetime = type && type->hasPrefix(ks::str<"DATETIME">());
  self->_clientType = datetime ? IFX_C_DATETIME : IFX_C_DATE;
  self->_columnLength = datetime ? static_cast<int32_t>(sizeof(ifx_datetime)) : 4;
  return self;
}

// The buffer holds one datetime record, whose qualifier the fetch fills to;
// the entry's length carries the qualifier.
BOOL define(InformixColumn* self, SEL, informix_cursor* cursor, int32_t position, int32_t capacity) {
  if (self->_clientType == IFX_C_DATETIME) self->_columnLength = sizeof(ifx_datetime);
  if (!informix::column::define(self, cursor, position, capacity)) return NO;
  if (self->_clientType == IFX_C_DATETIME) {
    ifx_datetime record{};
    record.qualifier = kYearToSecond;
    std::memcpy(self->_columnBuffer, &record, sizeof record);
    self->_columnLength = kYearToSecond;
    cursor->sqlda_ptr->sqlvar[position].sqllen = kYearToSecond;
  }
  return YES;
}

// Digit k (0 first) of a YEAR TO SECOND value's seven base-100 digits.
int digitAt(const ifx_decimal& value, int k) {
  int i = k - (7 - value.exponent);
  return i >= 0 && i < value.count && i < 16 ? static_cast<uint8_t>(value.digits[i]) : 0;
}

id fetch(InformixColumn* self, SEL, int32_t index, KSZone* zone) {
  if (!self->_columnBuffer || !self->_indicator || self->_indicator[index] == -1)
    return ks::toId(OVNull::class_()->null());
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (self->_clientType == IFX_C_DATE) {
    int32_t number;
    std::memcpy(&number, self->_columnBuffer + static_cast<size_t>(index) * 4, sizeof number);
    int16_t mdy[3];
    if (rjulmdy(number, mdy) != 0) informix::column::unreadable(self, "a day number");
    month = mdy[0];
    day = mdy[1];
    year = mdy[2];
  } else {
    ifx_datetime fetched;
    std::memcpy(&fetched, self->_columnBuffer, sizeof fetched);
    ifx_datetime extended{};
    extended.qualifier = kYearToSecond;
    if (dtextend(&fetched, &extended) != 0) informix::column::unreadable(self, "a datetime");
    const ifx_decimal& value = extended.value;
    year = digitAt(value, 0) * 100 + digitAt(value, 1);
    month = digitAt(value, 2);
    day = digitAt(value, 3);
    hour = digitAt(value, 4);
    minute = digitAt(value, 5);
    second = digitAt(value, 6);
  }
  KSCalendarDate* date = self->_attribute->newDateForYear_month_day_hour_minute_second_millisecond_timezone_zone(
      year, month, day, hour, minute, second, 0, nullptr, zone);
  if (self->_indicator[index] != 0) {
    KSRelease(date);
    return nil;
  }
  return ks::toId(date);
}

}  // namespace

KS_CLASS_DEFINITION(InformixDateColumn, InformixColumn);
KS_REGISTER_CLASS(InformixDateColumn, {
                                          ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                          ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                                          ks::method<fetch>("fetchFromIndex:zone:"),
                                      });
