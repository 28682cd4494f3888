// KSTimer's factories and abstract operations, and KSConcreteTimer. A
// concrete timer retains its fire date, target and user information until
// invalidate (the fire date until dealloc); firing never makes up missed
// firings, and an exception from the target is logged and dropped.
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"

namespace {

constexpr double leastInterval = 0.0001;

KSTimer* makeTimer(KSDate* date, double seconds, id target, SEL selector, id userInfo, BOOL repeats, BOOL argument) {
  id timer = ks::send<id>(KSConcreteTimer::class_(), ks::sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr));
  return ks::as<KSConcreteTimer>(timer)
      ->initWithFireDate_interval_target_selector_userInfo_repeats_userInfoIsArgument(date, seconds, target, selector,
                                                                                       userInfo, repeats, argument)
      ->autorelease();
}

KSDate* dateIn(double seconds) { return KSDate::class_()->dateWithTimeIntervalSinceNow(seconds); }

// ---- KSTimer, class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSTimer::class_()) return ks::send<id>(KSConcreteTimer::class_(), ks::sel<"allocWithZone:">(), zone);
  return KSAllocateObject(self, 0, zone);
}

id timerWithInvocation(Class, SEL, double seconds, KSInvocation* invocation, BOOL repeats) {
  ks::send<void>(invocation, ks::sel<"retainArguments">());
  return makeTimer(dateIn(seconds), seconds, invocation, ks::sel<"invoke">(), nil, repeats, NO);
}

id scheduledTimerWithInvocation(Class self, SEL, double seconds, KSInvocation* invocation, BOOL repeats) {
  KSTimer* timer = ks::asClass<KSTimer>(self)->timerWithTimeInterval_invocation_repeats(seconds, invocation, repeats);
  timer->schedule();
  return timer;
}

id timerWithTarget(Class, SEL, double seconds, id target, SEL selector, id userInfo, BOOL repeats) {
  return makeTimer(dateIn(seconds), seconds, target, selector, userInfo, repeats, NO);
}

id scheduledTimerWithTarget(Class self, SEL, double seconds, id target, SEL selector, id userInfo, BOOL repeats) {
  KSTimer* timer = ks::asClass<KSTimer>(self)->timerWithTimeInterval_target_selector_userInfo_repeats(
      seconds, target, selector, userInfo, repeats);
  timer->schedule();
  return timer;
}

void scheduleWithObject(Class, SEL, double seconds, id target, SEL selector, id object) {
  makeTimer(dateIn(seconds), seconds, target, selector, object, NO, YES)->schedule();
}

void scheduleWithObjectInModes(Class, SEL, double seconds, id target, SEL selector, id object, KSArray* modes) {
  makeTimer(dateIn(seconds), seconds, target, selector, object, NO, YES)->scheduleInModes(modes);
}

id timerWithFireDate(Class, SEL, KSDate* date, id target, SEL selector, id userInfo) {
  return makeTimer(date, 0, target, selector, userInfo, NO, NO);
}

// ---- KSTimer, instance side.

template <class R>
R abstract(KSTimer* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSTimer::class_());
}

id noUserInfo(KSTimer*, SEL) { return nil; }
BOOL notEqualTimer(KSTimer*, SEL, id, SEL, id) { return NO; }

void schedule(KSTimer* self, SEL) {
  KSRunLoop::class_()->currentRunLoop()->addTimer_forMode(self, KSDefaultRunLoopMode);
}

void scheduleInModes(KSTimer* self, SEL, KSArray* modes) {
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  for (uint32_t i = 0, n = modes->count(); i < n; i++)
    loop->addTimer_forMode(self, ks::as<KSString>(modes->objectAtIndex(i)));
}

// ---- KSConcreteTimer.

id initWithFireDate(KSConcreteTimer* self, SEL, KSDate* date, double seconds, id target, SEL selector, id userInfo,
                    BOOL repeats, BOOL argument) {
  self->fireDate_ = KSRetain(date);
  self->target = KSRetain(target);
  self->selector = selector;
  self->userInfo_ = KSRetain(userInfo);
  self->timeInterval_ = seconds > 0 ? seconds : leastInterval;
  if (repeats) self->bits |= KSConcreteTimer::repeats;
  if (argument) self->bits |= KSConcreteTimer::argumented;
  return self;
}

BOOL isValid(KSConcreteTimer* self, SEL) { return self->bits & KSConcreteTimer::invalid ? NO : YES; }
double timeInterval(KSConcreteTimer* self, SEL) { return self->timeInterval_; }
id userInfo(KSConcreteTimer* self, SEL) { return self->userInfo_; }
id fireDate(KSConcreteTimer* self, SEL) { return self->fireDate_; }

void invalidate(KSConcreteTimer* self, SEL) {
  if (self->bits & KSConcreteTimer::invalid) return;
  self->bits |= KSConcreteTimer::invalid;
  id target = self->target, userInfo = self->userInfo_;
  self->target = nil;
  self->userInfo_ = nil;
  KSRelease(target);
  KSRelease(userInfo);
}

void fire(KSConcreteTimer* self, SEL _cmd) {
  if (self->bits & (KSConcreteTimer::firing | KSConcreteTimer::invalid)) return;
  self->bits |= KSConcreteTimer::firing;
  // The callback may invalidate this timer, which lets target and user
  // information go: they stay alive until it returns.
  id target = KSRetain(self->target);
  id userInfo = KSRetain(self->userInfo_);
  SEL selector = self->selector;
  KS_DURING
    ks::send<void>(target, selector, self->bits & KSConcreteTimer::argumented ? userInfo : static_cast<id>(self));
  KS_HANDLER
    ks::log("%@: ignoring exception '%@' (reason '%@') that raised during posting of timer with target %x and "
            "selector '%s'",
            _KSMethodExceptionProem(self, _cmd), localException->name(), localException->reason(),
            static_cast<const void*>(target), sel_getName(selector));
  KS_ENDHANDLER
  KSRelease(target);
  KSRelease(userInfo);
  self->bits &= ~KSConcreteTimer::firing;
  if ((self->bits & KSConcreteTimer::repeats) && !(self->bits & KSConcreteTimer::invalid)) {
    double next = self->fireDate_->timeIntervalSinceReferenceDate() + self->timeInterval_;
    double now = _KSCurrentTime();
    KSDate* old = self->fireDate_;
    self->fireDate_ = KSDate::class_()->alloc()->initWithTimeIntervalSinceReferenceDate(next < now ? now : next);
    KSRelease(old);
  } else {
    self->invalidate();
  }
}

BOOL isEqualTimer(KSConcreteTimer* self, SEL, id target, SEL selector, id object) {
  if (!(self->bits & KSConcreteTimer::argumented) || self->selector != selector) return NO;
  auto same = [](id a, id b) { return a == b || (a && ks::rootFace(a)->isEqual(b)); };
  return same(self->target, target) && same(self->userInfo_, object) ? YES : NO;
}

KSString* description(KSConcreteTimer* self, SEL) {
  if (self->bits & KSConcreteTimer::argumented)
    return ks::format("Timer [%@ %s%@]: fire date %@", self->target, sel_getName(self->selector), self->userInfo_,
                      self->fireDate_);
  return ks::format("Timer (0x%x -%s): fire date %@", static_cast<const void*>(self), sel_getName(self->selector),
                    self->fireDate_);
}

id retain(KSConcreteTimer* self, SEL) {
  _KSIncrementInternalRefCount(self, &self->bits, KSConcreteTimer::countMask, nil);
  return self;
}

void release(KSConcreteTimer* self, SEL) {
  if (_KSDecrementInternalRefCountWasZero(self, &self->bits, KSConcreteTimer::countMask, nil)) self->dealloc();
}

uint32_t retainCount(KSConcreteTimer* self, SEL) {
  return _KSInternalRefCount(self, self->bits, KSConcreteTimer::countMask);
}

void dealloc(KSConcreteTimer* self, SEL _cmd) {
  self->invalidate();
  KSRelease(self->fireDate_);
  ks::sendSuper<void>(&KSConcreteTimer::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSTimer, KSObject);
KS_REGISTER_CLASS(KSTimer,
                  {
                      ks::method<abstract<void>>("invalidate"),
                      ks::method<abstract<BOOL>>("isValid"),
                      ks::method<abstract<double>>("timeInterval"),
                      ks::method<abstract<void>>("fire"),
                      ks::method<abstract<id>>("fireDate"),
                      ks::method<noUserInfo>("userInfo"),
                      ks::method<notEqualTimer>("_isEqualTimerWithTarget:selector:withObject:"),
                      ks::method<schedule>("schedule"),
                      ks::method<scheduleInModes>("scheduleInModes:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<timerWithInvocation>("timerWithTimeInterval:invocation:repeats:"),
                      ks::method<scheduledTimerWithInvocation>("scheduledTimerWithTimeInterval:invocation:repeats:"),
                      ks::method<timerWithTarget>("timerWithTimeInterval:target:selector:userInfo:repeats:"),
                      ks::method<scheduledTimerWithTarget>(
                          "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"),
                      ks::method<scheduleWithObject>("scheduleTimerWithTimeInterval:target:selector:withObject:"),
                      ks::method<scheduleWithObjectInModes>(
                          "scheduleTimerWithTimeInterval:target:selector:withObject:inModes:"),
                      ks::method<timerWithFireDate>("timerWithFireDate:target:selector:userInfo:"),
                  });

KS_CLASS_DEFINITION(KSConcreteTimer, KSTimer);
KS_REGISTER_CLASS(KSConcreteTimer,
                  {
                      ks::method<initWithFireDate>(
                          "initWithFireDate:interval:target:selector:userInfo:repeats:userInfoIsArgument:"),
                      ks::method<isValid>("isValid"),
                      ks::method<timeInterval>("timeInterval"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<fireDate>("fireDate"),
                      ks::method<invalidate>("invalidate"),
                      ks::method<fire>("fire"),
                      ks::method<isEqualTimer>("_isEqualTimerWithTarget:selector:withObject:"),
                      ks::method<description>("description"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                  });
