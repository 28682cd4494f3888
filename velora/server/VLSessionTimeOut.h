// VLSessionTimeOut, the time-out record the time-out manager keeps per
// session: when it looks at the session next (interesting time), when the
// session was last checked in and its time-out, all in seconds since the
// reference date on the manager's clock (velora::sessionTimeOutClock).
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

struct VLSessionTimeOut : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* timeOutWithSessionID_interestingTime_lastAccessTime_sessionTimeOut(KSString* sessionID, double interesting,
                                                                             double lastAccess, double timeOut) {
      return ks::send<Self*>(this, ks::sel<"timeOutWithSessionID:interestingTime:lastAccessTime:sessionTimeOut:">(),
                             sessionID, interesting, lastAccess, timeOut);
    }
  };
  KS_CLASS_FACE(VLSessionTimeOut)

  KSString* _sessionID;  // a copy
  double _interestingTime;
  double _lastAccessTime;
  double _timeOut;

  VLSessionTimeOut* initWithSessionID_interestingTime_lastAccessTime_sessionTimeOut(KSString* sessionID,
                                                                                    double interesting,
                                                                                    double lastAccess, double timeOut) {
    return ks::send<VLSessionTimeOut*>(this,
                                       ks::sel<"initWithSessionID:interestingTime:lastAccessTime:sessionTimeOut:">(),
                                       sessionID, interesting, lastAccess, timeOut);
  }
  KSString* sessionID() { return ks::send<KSString*>(this, ks::sel<"sessionID">()); }
  double interestingTime() { return ks::send<double>(this, ks::sel<"interestingTime">()); }
  void setInterestingTime(double t) { ks::send<void>(this, ks::sel<"setInterestingTime:">(), t); }
  double lastAccessTime() { return ks::send<double>(this, ks::sel<"lastAccessTime">()); }
  void setLastAccessTime(double t) { ks::send<void>(this, ks::sel<"setLastAccessTime:">(), t); }
  double sessionTimeOut() { return ks::send<double>(this, ks::sel<"sessionTimeOut">()); }
  void setSessionTimeOut(double t) { ks::send<void>(this, ks::sel<"setSessionTimeOut:">(), t); }
};
