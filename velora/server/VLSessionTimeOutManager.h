// VLSessionTimeOutManager, which ends sessions that were not used for
// their time-out. The in-memory store tells it of every check-in; it keeps
// one VLSessionTimeOut per session ID, both in a dictionary and in an
// ordered heap by the time it looks at the session next, and one run-loop
// timer for the earliest of those times. A check-in of a known session
// only notes the time (no reordering); the record is looked at when it
// reaches the front, pushed back when the session was used since, and the
// session removed from the store (callback) and terminated otherwise.
//
// Locks, in order: the application's request-handling lock, then the
// store's lock (the target's lock/unlock). The heap and the dictionary are
// guarded by the store's lock; the application's own lock (taken to
// schedule the timer) is never taken while the store's is held. Its time is
// velora::sessionTimeOutClock(), which tests set.
//
// Timers belong to the thread that runs the application's run loop (their
// reference counts and the loop's timer table take no lock): only that
// thread makes, schedules and invalidates them. Where another thread would
// renew the timer (a worker at the check-in of a new session), it marks the
// timer stale instead, and a one-second timer that the manager keeps on the
// loop from its making renews it there.
#pragma once

#include <pthread.h>

#include "keelson/objects/KSObject.h"

struct KSMutableDictionary;
struct KSString;
struct KSTimer;
struct VLOrderedHeap;

struct VLSessionTimeOutManager : KSObject {
  KS_CLASS_FACE(VLSessionTimeOutManager)

  VLOrderedHeap* _sortedTimeOuts;         // records by interesting time; one retain each
  KSMutableDictionary* _sessionTimeOuts;  // session ID -> its record
  id _target;                             // the store; not retained
  SEL _callback;                          // sent to the target with a session ID: removes and answers the session
  KSTimer* _timer;                        // the one pending timer, retained; nil while the heap is empty
  KSTimer* _renewalTimer;                 // repeating, on the application's loop; nil without one
  pthread_t _loopThread;                  // the thread of the application's run loop, with a renewal timer
  BOOL _timerStale;                       // under the store's lock: the loop's thread must renew _timer

  void setCallBack_target(SEL callback, id target) {
    ks::send<void>(this, ks::sel<"setCallBack:target:">(), callback, target);
  }
  void removeCallBack() { ks::send<void>(this, ks::sel<"removeCallBack">()); }
  // Sent by the store at each check-in of a live session, under the store's lock.
  void updateTimeOutForSessionWithID_timeOut(KSString* sessionID, double timeOut) {
    ks::send<void>(this, ks::sel<"updateTimeOutForSessionWithID:timeOut:">(), sessionID, timeOut);
  }
  // Forgets the session's record, under the store's lock (its place in the
  // heap is dropped when it comes up).
  void removeTimeOutForSessionWithID(KSString* sessionID) {
    ks::send<void>(this, ks::sel<"removeTimeOutForSessionWithID:">(), sessionID);
  }
  void handleTimer(KSTimer* timer) { ks::send<void>(this, ks::sel<"handleTimer:">(), timer); }
  // Invalidates the pending timer and answers a new unscheduled one for the minimum (nil when empty).
  KSTimer* resetTimer() { return ks::send<KSTimer*>(this, ks::sel<"resetTimer">()); }
  // Schedules on the application's loop; only on the loop's thread.
  void addTimer(KSTimer* timer) { ks::send<void>(this, ks::sel<"addTimer:">(), timer); }
  // The renewal timer's action: renews a stale timer, on the loop's thread.
  void _renewTimerIfStale(KSTimer* renewal) { ks::send<void>(this, ks::sel<"_renewTimerIfStale:">(), renewal); }
};

namespace velora {
// Seconds since the reference date by which session time-outs are decided.
double sessionTimeOutClock();
// Replaces that clock (nullptr: the system's time again).
void setSessionTimeOutClock(double (*clock)());
}  // namespace velora
