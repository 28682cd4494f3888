// ODBCDateColumn: dates as ODBC timestamps in the attribute's server time
// zone, to the millisecond. A date sent is rounded to whole milliseconds
// first, so the timestamp's fraction is always a multiple of 1 000 000 ns.
#include <cmath>
#include <cstring>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSGregorian.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

ODBCDateColumn* initWithAttributeChannel(ODBCDateColumn* self, SEL cmd, OVAttribute* attribute,
                                         ODBCChannel* channel) {
  self = ks::as<ODBCDateColumn>(ks::sendSuper<ODBCColumn*>(&ODBCDateColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  self->_cType = SQL_C_TIMESTAMP;
  self->_valueLength = sizeof(SQL_TIMESTAMP_STRUCT);
  return self;
}

id buildValue(ODBCDateColumn* self, SEL, const void* bytes, SQLLEN length, KSZone* zone) {
  if (length == SQL_NULL_DATA) return OVNull::class_()->null();
  SQL_TIMESTAMP_STRUCT stamp;
  std::memcpy(&stamp, bytes, sizeof stamp);
  return self->_attribute->newDateForYear_month_day_hour_minute_second_millisecond_timezone_zone(
      stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second, stamp.fraction / 1000000, nil,
      zone);
}

void takeInputValue(ODBCDateColumn* self, SEL, id value) {
  if (value == OVNull::class_()->null()) {
    self->_returnedLength = SQL_NULL_DATA;
    return;
  }
  KSDate* date = ks::as<KSDate>(self->_attribute->adaptorValueByConvertingAttributeValue(value));
  double t = date->timeIntervalSinceReferenceDate();
  double whole = std::floor(t);
  double fraction = t - whole;
  uint32_t milliseconds = 0;
  if (fraction >= 0.9995) {
    whole += 1;
  } else {
    milliseconds = uint32_t(std::nearbyint(fraction * 1000));  // halves to the even neighbour
  }
  KSGregorianDate fields = AbsoluteTimeGetGregorianDate(whole, self->_attribute->serverTimeZone());
  SQL_TIMESTAMP_STRUCT stamp;
  stamp.year = SQLSMALLINT(fields.year);
  stamp.month = SQLUSMALLINT(fields.month);
  stamp.day = SQLUSMALLINT(fields.day);
  stamp.hour = SQLUSMALLINT(fields.hour);
  stamp.minute = SQLUSMALLINT(fields.minute);
  stamp.second = SQLUSMALLINT(std::floor(fields.second + 0.5));
  stamp.fraction = milliseconds * 1000000u;
  if (!self->_value) self->allocateValue();
  std::memcpy(self->_value, &stamp, sizeof stamp);
  self->_returnedLength = sizeof stamp;
}

}  // namespace

KS_CLASS_DEFINITION(ODBCDateColumn, ODBCColumn);
KS_REGISTER_CLASS(ODBCDateColumn, {
                                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                      ks::method<buildValue>("buildValueFromSQLValue:length:zone:"),
                                      ks::method<takeInputValue>("takeInputValue:"),
                                  });
