// OracleDateColumn: the server's 7-byte date (century + 100, year of the
// century + 100, month, day, hour + 1, minute + 1, second + 1), read and
// written in the attribute's server time zone.
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/_OracleColumnSupport.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;

OracleDateColumn* initWithAttributeChannel(OracleDateColumn* self, SEL cmd, OVAttribute* attribute,
                                           OVAdaptorChannel* channel) {
  self = ks::as<OracleDateColumn>(
      ks::sendSuper<OracleConcreteColumn*>(&OracleDateColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  self->_clientType = ORACLECALL_DATE;
  self->_columnLength = 7;
  return self;
}

id fetchFromIndex(OracleDateColumn* self, SEL, int32_t row, KSZone* zone) {
  if (self->_indicator[row] == -1) return ks::toId(OVNull::class_()->null());
  const unsigned char* b = self->_columnBuffer + 7 * size_t(row);
  int32_t year = (int32_t(b[0]) - 100) * 100 + (int32_t(b[1]) - 100);
  return ks::toId(self->_attribute->newDateForYear_month_day_hour_minute_second_millisecond_timezone_zone(
      year, b[2], b[3], uint32_t(b[4]) - 1, uint32_t(b[5]) - 1, uint32_t(b[6]) - 1, 0, nullptr, zone));
}

void takeInputValue(OracleDateColumn* self, SEL, id value) {
  if (oracle::column::isNull(value)) {
    self->_indicator[0] = -1;
    return;
  }
  KSCalendarDate* date = ks::as<KSCalendarDate>(KSAutorelease(ks::rootFace(value)->copy()));
  date->setTimeZone(self->_attribute->serverTimeZone());
  int32_t year = date->yearOfCommonEra();
  unsigned char* b = self->_columnBuffer;
  b[0] = static_cast<unsigned char>(year / 100 + 100);
  b[1] = static_cast<unsigned char>(year % 100 + 100);
  b[2] = static_cast<unsigned char>(date->monthOfYear());
  b[3] = static_cast<unsigned char>(date->dayOfMonth());
  b[4] = static_cast<unsigned char>(date->hourOfDay() + 1);
  b[5] = static_cast<unsigned char>(date->minuteOfHour() + 1);
  b[6] = static_cast<unsigned char>(date->secondOfMinute() + 1);
  self->_indicator[0] = 0;
  self->_returnLength[0] = 7;
}

}  // namespace

KS_CLASS_DEFINITION(OracleDateColumn, OracleConcreteColumn);
KS_REGISTER_CLASS(OracleDateColumn, {
                                        ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                        ks::method<fetchFromIndex>("fetchFromIndex:zone:"),
                                        ks::method<takeInputValue>("takeInputValue:"),
                                    });
