// The control layer's setMilliseconds: of KSCalendarDate: adds a count of
// milliseconds to the date's time in place, which on a date of whole
// seconds sets its milliseconds. The date keeps its time zone and format.
#include "keelson/collections/KSCalendarDate.h"

namespace {

void setMilliseconds(KSCalendarDate* self, SEL, int count) {
  self->_timeIntervalSinceReferenceDate += count / 1000.0;
}

}  // namespace

KS_REGISTER_CATEGORY(KSCalendarDate, OVMilliseconds, {ks::method<setMilliseconds>("setMilliseconds:")});
