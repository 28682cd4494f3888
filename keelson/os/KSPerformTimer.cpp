// KSPerformTimer: one delayed perform on a run loop's list. It runs at most
// once and holds neither its target nor its argument, so a target that
// goes away first must cancel it. Freed ones wait for reuse in a
// four-slot cache shared by all threads under _KSPerformTimerCacheLock.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t countMask = 0xFFFF;

KSPerformTimer* cache[4];
uint32_t cached = 0;

id newPerform(Class self, SEL, SEL selector, id target, id argument, uint32_t order, KSArray* modes) {
  KSPerformTimer* timer = nullptr;
  {
    ks::HeldLock guard(_KSPerformTimerCacheLock);
    if (cached && self == KSPerformTimer::class_()) timer = cache[--cached];
  }
  if (!timer) timer = ks::as<KSPerformTimer>(KSAllocateObject(self, 0, nullptr));
  timer->link = nullptr;
  timer->selector = selector;
  timer->target = target;
  timer->argument = argument;
  timer->order = order;
  timer->modes = ks::as<KSArray>(ks::rootFace(modes)->copy());
  timer->flags = 0;
  timer->refCount = 0;
  return timer;
}

BOOL isValid(KSPerformTimer* self, SEL) { return self->flags & KSPerformTimer::invalid ? NO : YES; }
double timeInterval(KSPerformTimer*, SEL) { return 0; }
id userInfo(KSPerformTimer*, SEL) { return nil; }
id fireDate(KSPerformTimer*, SEL) { return KSDate::class_()->date(); }

void invalidate(KSPerformTimer* self, SEL) {
  if (self->flags & KSPerformTimer::invalid) return;
  self->flags |= KSPerformTimer::invalid;
  KSArray* modes = self->modes;
  self->modes = nullptr;
  KSRelease(modes);
}

void fire(KSPerformTimer* self, SEL) {
  if (self->flags & (KSPerformTimer::firing | KSPerformTimer::invalid)) return;
  self->flags |= KSPerformTimer::firing;
  KS_DURING
    ks::send<void>(self->target, self->selector, self->argument);
  KS_HANDLER
    ks::log("*** KSRunLoop: ignoring exception '%@' (reason '%@') that raised during delayed perform of target %u "
            "and selector '%s'",
            localException->name(), localException->reason(), static_cast<const void*>(self->target),
            sel_getName(self->selector));
  KS_ENDHANDLER
  self->flags &= ~KSPerformTimer::firing;
  self->invalidate();
}

KSString* description(KSPerformTimer* self, SEL) {
  return ks::format("Perform [%@ %s%@] order:%u", self->target, sel_getName(self->selector), self->argument,
                    self->order);
}

id retain(KSPerformTimer* self, SEL) {
  _KSIncrementInternalRefCount(self, &self->refCount, countMask, nil);
  return self;
}

void release(KSPerformTimer* self, SEL) {
  if (_KSDecrementInternalRefCountWasZero(self, &self->refCount, countMask, nil)) self->dealloc();
}

uint32_t retainCount(KSPerformTimer* self, SEL) { return _KSInternalRefCount(self, self->refCount, countMask); }

void dealloc(KSPerformTimer* self, SEL _cmd) {
  self->invalidate();
  {
    ks::HeldLock guard(_KSPerformTimerCacheLock);
    if (cached < 4 && self->isa == KSPerformTimer::class_()) {
      self->target = nil;
      self->argument = nil;
      self->link = nullptr;
      cache[cached++] = self;
      return;
    }
  }
  ks::sendSuper<void>(&KSPerformTimer::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSPerformTimer, KSTimer);
KS_REGISTER_CLASS(KSPerformTimer,
                  {
                      ks::method<isValid>("isValid"),
                      ks::method<timeInterval>("timeInterval"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<fireDate>("fireDate"),
                      ks::method<invalidate>("invalidate"),
                      ks::method<fire>("fire"),
                      ks::method<description>("description"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {
                      ks::method<newPerform>("newPerformSelector:target:argument:order:modes:"),
                  });
