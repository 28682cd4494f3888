// The run loop's timer table and delayed-perform list. The table holds
// pairs (timer, mode value) sorted by fire date, earliest first; a mode
// value is the default mode's name, another single name (that mode and the
// default one), nil (the default mode only) or an array of exactly its
// modes. The perform list is sorted by order and reclaimed only by the
// outermost pass, so a nested pass never frees a perform still running.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSRunLoopPrivate.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"

namespace {

using namespace ks::runloop;

constexpr int activityHandled = 1;

double fireTime(id timer) {
  if (timer->isa == KSConcreteTimer::class_())
    return static_cast<KSConcreteTimer*>(timer)->fireDate_->timeIntervalSinceReferenceDate();
  return ks::send<KSDate*>(timer, ks::sel<"fireDate">())->timeIntervalSinceReferenceDate();
}

bool timerIsValid(id timer) { return ks::send<BOOL>(timer, ks::sel<"isValid">()); }

bool isArray(id value) { return value && ks::rootFace(value)->isKindOfClass(KSArray::class_()); }

// The mode value that also includes mode; owned by the caller.
id combine(id value, KSString* mode) {
  if (!value) {
    if (isDefaultMode(mode)) return KSDefaultRunLoopMode;
    KSMutableArray* modes = KSMutableArray::class_()->alloc()->initWithCapacity(2);
    modes->addObject(mode);
    return modes;
  }
  if (value == KSDefaultRunLoopMode) return KSRetain(mode);
  if (!isArray(value)) {
    KSMutableArray* modes = KSMutableArray::class_()->alloc()->initWithCapacity(3);
    modes->addObject(value);
    modes->addObject(KSDefaultRunLoopMode);
    modes->addObject(mode);
    return modes;
  }
  KSMutableArray* modes = ks::as<KSMutableArray>(value);
  if (modes->count() == 1 && isDefaultMode(mode)) return KSRetain(modes->objectAtIndex(0));
  if (!modes->containsObject(mode)) modes->addObject(mode);
  return KSRetain(value);
}

bool includes(id value, KSString* mode) {
  if (value == mode) return true;
  if (!value) return isDefaultMode(mode);
  if (isArray(value)) return ks::as<KSArray>(value)->containsObject(mode);
  return isDefaultMode(mode) || ks::rootFace(value)->isEqual(mode);
}

void setValue(KSRunLoopObjectList* table, uint32_t index, id owned) {
  id old = table->elements[index];
  table->elements[index] = owned;
  KSRelease(old);
}

// Inserts timer with its mode value, keeping the table sorted and a timer
// already present in its place. The scan is the one from the last pair
// back: a pair holding this timer ends it, else the first valid timer
// firing strictly before this one gets the new pair after it. The table
// being sorted, the pairs after the last earlier date are found by binary
// search and only looked at for identity.
void insertTimer(KSRunLoopObjectList** table, id timer, id value, KSString* mode, bool combining) {
  double when = fireTime(timer);
  KSRunLoopObjectList* t = *table;
  uint32_t pairs = t->count / 2, low = 0, high = pairs;  // pairs below low fire before when
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (fireTime(t->elements[2 * middle]) < when)
      low = middle + 1;
    else
      high = middle;
  }
  for (uint32_t pair = pairs; pair > low; pair--)
    if (t->elements[2 * pair - 2] == timer) {
      if (combining) setValue(t, 2 * pair - 1, combine(t->elements[2 * pair - 1], mode));
      return;
    }
  uint32_t at = 0;
  for (uint32_t pair = low; pair > 0; pair--) {
    id other = t->elements[2 * pair - 2];
    if (other == timer) {
      if (combining) setValue(t, 2 * pair - 1, combine(t->elements[2 * pair - 1], mode));
      return;
    }
    if (timerIsValid(other)) {
      at = 2 * pair;
      break;
    }
  }
  id owned = combining ? combine(nil, mode) : KSRetain(value);
  insertAt(table, at, timer);
  insertAt(table, at + 1, owned);
  KSRelease(owned);
}

void removePairAt(KSRunLoopObjectList* table, uint32_t index) {
  id timer = takeAt(table, index);
  id value = takeAt(table, index);
  KSRelease(value);
  KSRelease(timer);
}

void lowerHint(KSRunLoopModeInfo* info, double when) {
  if (!info->timerHintValid || when < info->timerHint) info->timerHint = when;
  info->timerHintValid = true;
}

// ---- Timer operations.

void addTimer(KSRunLoop* self, SEL, KSTimer* timer, KSString* mode) {
  if (!timer->isValid()) return;
  KSRunLoopModeInfo* info = findModeInfo(self, mode, true);
  if (!self->_timers) self->_timers = newList(8);
  insertTimer(&self->_timers, timer, nil, mode, true);
  lowerHint(info, fireTime(timer));
}

void removeTimer(KSRunLoop* self, SEL, KSTimer* timer, KSString* mode) {
  if (!self->_timers) return;
  KSRunLoopModeInfo* info = findModeInfo(self, mode, false);
  if (!info) return;
  KSRunLoopObjectList* table = self->_timers;
  for (uint32_t i = table->count; i >= 2; i -= 2) {
    if (table->elements[i - 2] != timer) continue;
    id value = table->elements[i - 1];
    bool defaultMode = isDefaultMode(mode);
    if (!value || value == KSDefaultRunLoopMode) {
      if (defaultMode) removePairAt(table, i - 2);
    } else if (!isArray(value)) {
      if (defaultMode) {
        KSMutableArray* modes = KSMutableArray::class_()->alloc()->initWithCapacity(1);
        modes->addObject(value);
        setValue(table, i - 1, modes);
      } else if (ks::rootFace(value)->isEqual(mode)) {
        setValue(table, i - 1, nil);
      }
    } else {
      ks::as<KSMutableArray>(value)->removeObject(mode);
    }
    break;
  }
  if (!table->count)
    info->timerHintValid = false;
  else
    lowerHint(info, fireTime(table->elements[0]));
}

id timersForMode(KSRunLoop* self, SEL, KSString* mode) {
  if (!self->_timers || !findModeInfo(self, mode, false)) return __KSEmptyArray;
  KSMutableArray* timers = KSMutableArray::class_()->array();
  for (uint32_t i = self->_timers->count; i >= 2; i -= 2)
    if (includes(self->_timers->elements[i - 1], mode)) timers->addObject(self->_timers->elements[i - 2]);
  return timers;
}

BOOL containsTimer(KSRunLoop* self, SEL, KSTimer* timer, KSString* mode) {
  if (!self->_timers) return NO;
  for (uint32_t i = 0; i + 1 < self->_timers->count; i += 2)
    if (self->_timers->elements[i] == timer && includes(self->_timers->elements[i + 1], mode)) return YES;
  return NO;
}

void removeTimersWithTarget(KSRunLoop* self, SEL, id target, SEL selector, id object) {
  if (!self->_timers) return;
  for (uint32_t i = 0; i + 1 < self->_timers->count;) {
    KSTimer* timer = ks::as<KSTimer>(self->_timers->elements[i]);
    if (!timer->_isEqualTimerWithTarget_selector_withObject(target, selector, object)) {
      i += 2;
      continue;
    }
    KSRetain(timer);
    removePairAt(self->_timers, i);
    timer->invalidate();
    KSRelease(timer);
  }
}

void invalidateTimers(KSRunLoop* self, SEL) { freeTimers(self); }

BOOL nextTimerIntervalMethod(KSRunLoop* self, SEL, double* date, KSString* mode, void* info) {
  return nextTimerInterval(self, date, mode, static_cast<KSRunLoopModeInfo*>(info)) ? YES : NO;
}

// ---- Delayed performs.

void performSelector(KSRunLoop* self, SEL, SEL selector, id target, id argument, uint32_t order, KSArray* modes) {
  KSPerformTimer* perform =
      KSPerformTimer::class_()->newPerformSelector_target_argument_order_modes(selector, target, argument, order, modes);
  KSPerformTimer** link = &self->_performers;
  while (*link && (*link)->order < order) link = &(*link)->link;
  perform->link = *link;
  *link = perform;
}

void cancelPerform(KSRunLoop* self, SEL, SEL selector, id target, id argument) {
  for (KSPerformTimer* p = self->_performers; p; p = p->link) {
    if (p->flags & (KSPerformTimer::firing | KSPerformTimer::invalid) || p->selector != selector) continue;
    if (!ks::rootFace(p->target)->isEqual(target)) continue;
    if (argument ? !ks::rootFace(p->argument)->isEqual(argument) : p->argument != nil) continue;
    p->invalidate();
  }
}

void doPerformersMethod(KSRunLoop* self, SEL, KSString* mode, BOOL reclaim) { doPerformers(self, mode, reclaim); }

}  // namespace

namespace ks::runloop {

bool nextTimerInterval(KSRunLoop* loop, double* date, KSString* mode, KSRunLoopModeInfo* info) {
  double now = 0;
  bool haveNow = false;
  auto current = [&] {
    if (!haveNow) {
      now = _KSCurrentTime();
      haveNow = true;
    }
    return now;
  };
  if (info->timerHintValid) {
    if (info->timerHint > current()) {
      *date = info->timerHint;
      return true;
    }
    info->timerHintValid = false;
  }
  bool fired = false;
  for (uint32_t i = 0; loop->_timers && i + 1 < loop->_timers->count;) {
    KSRunLoopObjectList* table = loop->_timers;
    id timer = table->elements[i];
    if (!timerIsValid(timer)) {
      removePairAt(table, i);
      continue;
    }
    if (!includes(table->elements[i + 1], mode)) {
      i += 2;
      continue;
    }
    double when = fireTime(timer);
    if (when > current()) {
      lowerHint(info, when);
      break;
    }
    // The loop holds the timer while it fires: its callback may invalidate
    // it and let every other reference go.
    struct Held {
      id timer, value;
      ~Held() {
        KSRelease(value);
        KSRelease(timer);
      }
    } held{takeAt(table, i), takeAt(table, i)};
    ks::send<void>(timer, ks::sel<"fire">());
    fired = true;
    if (timerIsValid(timer) && loop->_timers) insertTimer(&loop->_timers, timer, held.value, mode, false);
    i = 0;
  }
  if (fired) {
    doPerformers(loop, mode, false);
    informMonitors(loop, activityHandled, false);
  }
  *date = info->timerHint;
  return info->timerHintValid;
}

void doPerformers(KSRunLoop* loop, KSString* mode, bool reclaim) {
  for (KSPerformTimer* p = loop->_performers; p; p = p->link)
    if (!(p->flags & KSPerformTimer::invalid) && p->modes && p->modes->containsObject(mode)) p->fire();
  if (!reclaim) return;
  for (KSPerformTimer** link = &loop->_performers; *link;) {
    KSPerformTimer* p = *link;
    if (p->flags & KSPerformTimer::invalid) {
      *link = p->link;
      KSRelease(p);
    } else {
      link = &p->link;
    }
  }
}

void freeTimers(KSRunLoop* loop) {
  KSRunLoopObjectList* table = loop->_timers;
  if (!table) return;
  loop->_timers = nullptr;
  for (uint32_t i = 0; i < table->count; i += 2) ks::send<void>(table->elements[i], ks::sel<"invalidate">());
  unshare(table);
}

void freePerformers(KSRunLoop* loop) {
  while (KSPerformTimer* p = loop->_performers) {
    loop->_performers = p->link;
    KSRelease(p);
  }
}

}  // namespace ks::runloop

KS_REGISTER_CATEGORY(KSRunLoop, Timers,
                     {
                         ks::method<addTimer>("addTimer:forMode:"),
                         ks::method<removeTimer>("removeTimer:forMode:"),
                         ks::method<timersForMode>("timersForMode:"),
                         ks::method<containsTimer>("containsTimer:forMode:"),
                         ks::method<removeTimersWithTarget>("removeTimersWithTarget:selector:withObject:"),
                         ks::method<invalidateTimers>("_invalidateTimers"),
                         ks::method<nextTimerIntervalMethod>("_nextTimerInterval:forMode:modeInfo:"),
                         ks::method<performSelector>("performSelector:target:argument:order:modes:"),
                         ks::method<cancelPerform>("cancelPerformSelector:target:argument:"),
                         ks::method<doPerformersMethod>("_doPerformersForMode:reclaim:"),
                     });
