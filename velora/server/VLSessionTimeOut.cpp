// VLSessionTimeOut's accessors and its description, which shows the two
// times as calendar dates (the text has no closing ">").
#include "velora/server/VLSessionTimeOut.h"

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;
using TimeOut = VLSessionTimeOut;

id initWith(TimeOut* self, SEL, KSString* sessionID, double interesting, double lastAccess, double timeOut) {
  self = ks::sendSuper<TimeOut*>(&TimeOut::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_sessionID = sessionID->copyWithZone(self->zone());
  self->_interestingTime = interesting;
  self->_lastAccessTime = lastAccess;
  self->_timeOut = timeOut;
  return self;
}

id timeOutWith(Class cls, SEL, KSString* sessionID, double interesting, double lastAccess, double timeOut) {
  TimeOut* made = ks::send<TimeOut*>(ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">()),
                                     ks::sel<"initWithSessionID:interestingTime:lastAccessTime:sessionTimeOut:">(),
                                     sessionID, interesting, lastAccess, timeOut);
  return KSAutorelease(made);
}

void dealloc(TimeOut* self, SEL _cmd) {
  KSRelease(self->_sessionID);
  ks::sendSuper<void>(&TimeOut::_obrt_class, self, _cmd);
}

KSString* sessionID(TimeOut* self, SEL) { return self->_sessionID; }
double interestingTime(TimeOut* self, SEL) { return self->_interestingTime; }
void setInterestingTime(TimeOut* self, SEL, double t) { self->_interestingTime = t; }
double lastAccessTime(TimeOut* self, SEL) { return self->_lastAccessTime; }
void setLastAccessTime(TimeOut* self, SEL, double t) { self->_lastAccessTime = t; }
double sessionTimeOut(TimeOut* self, SEL) { return self->_timeOut; }
void setSessionTimeOut(TimeOut* self, SEL, double t) { self->_timeOut = t; }

KSString* description(TimeOut* self, SEL) {
  KSCalendarDate* interesting = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(self->_interestingTime);
  KSCalendarDate* lastAccess = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(self->_lastAccessTime);
  return KSString::class_()->stringWithFormat(str<"<%@ sessionID=%@ interestingTime=%@ lastAccessTime=%@">(),
                                              KSStringFromClass(self->getClass()), self->_sessionID, interesting,
                                              lastAccess);
}

}  // namespace

KS_CLASS_DEFINITION(VLSessionTimeOut, KSObject);
KS_REGISTER_CLASS(VLSessionTimeOut,
                  {ks::method<initWith>("initWithSessionID:interestingTime:lastAccessTime:sessionTimeOut:"),
                   ks::method<dealloc>("dealloc"), ks::method<sessionID>("sessionID"),
                   ks::method<interestingTime>("interestingTime"),
                   ks::method<setInterestingTime>("setInterestingTime:"),
                   ks::method<lastAccessTime>("lastAccessTime"), ks::method<setLastAccessTime>("setLastAccessTime:"),
                   ks::method<sessionTimeOut>("sessionTimeOut"), ks::method<setSessionTimeOut>("setSessionTimeOut:"),
                   ks::method<description>("description")},
                  {ks::method<timeOutWith>("timeOutWithSessionID:interestingTime:lastAccessTime:sessionTimeOut:")},
                  {});
