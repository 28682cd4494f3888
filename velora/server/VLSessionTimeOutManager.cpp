// The time-out manager's methods. Each firing handles one record: the
// minimum is taken off the heap; a stale one (its session already gone) is
// dropped, one whose session was used since goes back with a later time,
// and a due one removes its session from the store. The timer is then set
// for the next minimum, so many due sessions take consecutive firings.
//
// Timers are objects of the loop's thread: their reference counts and the
// loop's timer table take no lock. So only that thread makes, schedules
// and invalidates them; another thread that would renew the timer (a
// worker at the check-in of a new session) marks it stale under the
// store's lock, and the one-second renewal timer renews it on the loop.
#include "velora/server/VLSessionTimeOutManager.h"

#include <atomic>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLOrderedHeap.h"
#include "velora/server/VLSessionTimeOut.h"

namespace {

using ks::sel;
using Manager = VLSessionTimeOutManager;

std::atomic<double (*)()> clockOverride{nullptr};

int timeOut_compare(VLOrderedHeap*, void* a, void* b) {
  double x = static_cast<VLSessionTimeOut*>(a)->_interestingTime;
  double y = static_cast<VLSessionTimeOut*>(b)->_interestingTime;
  return x < y ? -1 : x > y ? 1 : 0;
}

void lockTarget(Manager* self) { if (self->_target) ks::send<void>(self->_target, sel<"lock">()); }
void unlockTarget(Manager* self) { if (self->_target) ks::send<void>(self->_target, sel<"unlock">()); }

// Whether this thread may touch timers: the loop's thread, or any thread
// when the manager knows no loop (then it schedules nothing either).
bool mayTouchTimers(Manager* self) {
  return !self->_renewalTimer || pthread_equal(pthread_self(), self->_loopThread);
}

void scheduleOnLoop(KSTimer* timer) {
  VLApplication* app = ks::as<VLApplication>(VLApp);
  app->lock();
  KS_DURING
    app->runLoop()->addTimer_forMode(timer, KSDefaultRunLoopMode);
  KS_HANDLER
    app->unlock();
    localException->raise();
  KS_ENDHANDLER
  app->unlock();
}

id init(Manager* self, SEL _cmd) {
  self = ks::sendSuper<Manager*>(&Manager::_obrt_class, self, _cmd);
  if (!self) return nil;
  self->_sortedTimeOuts = VLCreateOrderedHeapFromZone(timeOut_compare, 0, self->zone());
  self->_sessionTimeOuts = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  self->_callback = nullptr;
  // Made on the thread that runs the application's loop (the store is made
  // with the application): that thread owns the timers from now on.
  VLApplication* app = ks::as<VLApplication>(VLApp);
  if (app && app->runLoop() == KSRunLoop::class_()->currentRunLoop()) {
    self->_loopThread = pthread_self();
    self->_renewalTimer = KSRetain(KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
        1.0, self, sel<"_renewTimerIfStale:">(), nil, YES));
    scheduleOnLoop(self->_renewalTimer);
  }
  return self;
}

void stopRenewals(Manager* self) {
  self->_renewalTimer->invalidate();
  KSRelease(self->_renewalTimer);
  self->_renewalTimer = nil;
}

void dealloc(Manager* self, SEL _cmd) {
  // The heap's retains go with it.
  while (void* record = VLRemoveMinimumOfOrderedHeap(self->_sortedTimeOuts))
    KSRelease(static_cast<VLSessionTimeOut*>(record));
  VLFreeOrderedHeap(self->_sortedTimeOuts);
  KSRelease(self->_sessionTimeOuts);
  self->_timer->invalidate();
  KSRelease(self->_timer);
  stopRenewals(self);
  ks::sendSuper<void>(&Manager::_obrt_class, self, _cmd);
}

void setCallBackTarget(Manager* self, SEL, SEL callback, id target) {
  self->_callback = callback;
  self->_target = target;
}

// The store is going away: the renewal timer, which holds the manager, goes too.
void removeCallBack(Manager* self, SEL) {
  self->_target = nil;
  stopRenewals(self);
}

KSTimer* resetTimer(Manager* self, SEL) {
  self->_timerStale = NO;
  self->_timer->invalidate();
  KSRelease(self->_timer);
  self->_timer = nil;
  auto* first = static_cast<VLSessionTimeOut*>(VLMinimumOfOrderedHeap(self->_sortedTimeOuts));
  if (!first) return nil;
  // Zero or less fires at once.
  double interval = first->_interestingTime - velora::sessionTimeOutClock();
  self->_timer = KSRetain(KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      interval, self, sel<"handleTimer:">(), nil, NO));
  return self->_timer;
}

// Under the store's lock: the new timer to schedule once the lock is given
// up, or nil when there is none or this thread may not touch timers (the
// timer is then marked stale for the loop's thread).
KSTimer* renewTimer(Manager* self) {
  if (mayTouchTimers(self)) return self->resetTimer();
  self->_timerStale = YES;
  return nil;
}

void addTimer(Manager* self, SEL, KSTimer* timer) {
  if (!timer || !VLApp || !self->_renewalTimer || !mayTouchTimers(self)) return;
  scheduleOnLoop(timer);
}

void renewTimerIfStale(Manager* self, SEL, KSTimer*) {
  lockTarget(self);
  KSTimer* timer = nil;
  KS_DURING
    if (self->_timerStale) timer = self->resetTimer();
  KS_HANDLER
    unlockTarget(self);
    localException->raise();
  KS_ENDHANDLER
  unlockTarget(self);
  self->addTimer(timer);
}

void updateTimeOut(Manager* self, SEL, KSString* sessionID, double timeOut) {
  if (!sessionID)
    ks::raise(KSInvalidArgumentException,
              "VLSessionTimeOutManager: updateTimeOutForSessionWithID:timeOut: -  nil argument!");
  double now = velora::sessionTimeOutClock();
  auto* known = ks::as<VLSessionTimeOut>(self->_sessionTimeOuts->objectForKey(sessionID));
  if (known) {
    // Its place in the heap stays; the look at the front decides.
    known->_lastAccessTime = now;
    known->_timeOut = timeOut;
    return;
  }
  VLSessionTimeOut* record = VLSessionTimeOut::class_()->allocWithZone(self->zone())
                                 ->initWithSessionID_interestingTime_lastAccessTime_sessionTimeOut(
                                     sessionID, now + timeOut, now, timeOut);
  self->_sessionTimeOuts->setObject_forKey(record, record->_sessionID);
  VLAddToOrderedHeap(self->_sortedTimeOuts, record);  // the heap keeps the alloc's retain
  if (VLMinimumOfOrderedHeap(self->_sortedTimeOuts) != record) return;
  KSTimer* timer = renewTimer(self);
  if (!timer) return;
  // The application's lock is never taken under the store's.
  unlockTarget(self);
  KS_DURING
    self->addTimer(timer);
  KS_HANDLER
    lockTarget(self);
    localException->raise();
  KS_ENDHANDLER
  lockTarget(self);
}

void removeTimeOut(Manager* self, SEL, KSString* sessionID) {
  if (sessionID) self->_sessionTimeOuts->removeObjectForKey(sessionID);
}

// One record off the heap; answers the session the store gave up, if any.
id handleOneRecord(Manager* self) {
  auto* record = static_cast<VLSessionTimeOut*>(VLRemoveMinimumOfOrderedHeap(self->_sortedTimeOuts));
  if (!record) return nil;
  KSString* sessionID = record->_sessionID;
  if (self->_sessionTimeOuts->objectForKey(sessionID) != record) {
    KSRelease(record);  // stale: the session left already
    return nil;
  }
  double expiry = record->_lastAccessTime + record->_timeOut;
  if (velora::sessionTimeOutClock() < expiry) {
    record->_interestingTime = expiry;  // used since it was filed
    VLAddToOrderedHeap(self->_sortedTimeOuts, record);
    return nil;
  }
  id removed = nil;
  if (self->_target && self->_callback && ks::rootFace(self->_target)->respondsToSelector(self->_callback))
    removed = ks::send<id>(self->_target, self->_callback, sessionID);
  KSRetain(removed);
  self->_sessionTimeOuts->removeObjectForKey(sessionID);
  KSRelease(record);
  return KSAutorelease(removed);
}

void handleTimer(Manager* self, SEL, KSTimer*) {
  VLApplication* app = ks::as<VLApplication>(VLApp);
  app->lockRequestHandling();
  lockTarget(self);
  id removed = nil;
  KSTimer* next = nil;
  KS_DURING
    removed = handleOneRecord(self);
    next = renewTimer(self);
  KS_HANDLER
    unlockTarget(self);
    ks::send<void>(removed, sel<"terminate">());
    app->unlockRequestHandling();
    localException->raise();
  KS_ENDHANDLER
  unlockTarget(self);
  // Outside the store's lock, inside the request-handling lock: no request
  // runs while a serialised application ends the session.
  KS_DURING
    ks::send<void>(removed, sel<"terminate">());
    self->addTimer(next);
  KS_HANDLER
    app->unlockRequestHandling();
    localException->raise();
  KS_ENDHANDLER
  app->unlockRequestHandling();
}

}  // namespace

namespace velora {

double sessionTimeOutClock() {
  if (double (*clock)() = clockOverride.load()) return clock();
  return KSDate::class_()->timeIntervalSinceReferenceDate();  // no date object per check-in
}

void setSessionTimeOutClock(double (*clock)()) { clockOverride.store(clock); }

}  // namespace velora

KS_CLASS_DEFINITION(VLSessionTimeOutManager, KSObject);
KS_REGISTER_CLASS(VLSessionTimeOutManager,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"),
                   ks::method<setCallBackTarget>("setCallBack:target:"), ks::method<removeCallBack>("removeCallBack"),
                   ks::method<updateTimeOut>("updateTimeOutForSessionWithID:timeOut:"),
                   ks::method<removeTimeOut>("removeTimeOutForSessionWithID:"),
                   ks::method<handleTimer>("handleTimer:"), ks::method<resetTimer>("resetTimer"),
                   ks::method<addTimer>("addTimer:"), ks::method<renewTimerIfStale>("_renewTimerIfStale:")},
                  {}, {});
