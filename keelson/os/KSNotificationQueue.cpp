// KSNotificationQueue's event lists, coalescing and posting. Each list
// keeps its events in the order they were queued; an event owns its
// notification and its copy of the modes. Exceptions raised by observers
// of a queued or immediate post are logged and go no further.
#include "keelson/os/KSNotificationQueue.h"

#include <cstdlib>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

struct KSNotificationQueueEvent {
  KSNotification* notification;
  KSString* name;  // asked once when queued; the notification keeps it
  id object;
  KSArray* modes;  // nil: the default mode alone
};

struct KSNotificationQueueEvents {
  KSNotificationQueueEvent* events;
  uint32_t count;
  uint32_t capacity;
};

namespace {

using Event = KSNotificationQueueEvent;
using Events = KSNotificationQueueEvents;

constexpr int activityLimitDate = 4, activityHandled = 1, activityBeforeWait = 3;

bool tracing = false;

Events* newEvents() {
  auto* list = static_cast<Events*>(malloc(sizeof(Events)));
  list->capacity = 16;
  list->count = 0;
  list->events = static_cast<Event*>(malloc(list->capacity * sizeof(Event)));
  return list;
}

void releaseEvent(Event& event) {
  KSRelease(event.notification);
  KSRelease(event.modes);
}

void clearEvents(Events* list) {
  for (uint32_t i = 0; i < list->count; i++) releaseEvent(list->events[i]);
  list->count = 0;
}

void freeEvents(Events* list) {
  if (!list) return;
  clearEvents(list);
  free(list->events);
  free(list);
}

void append(Events* list, KSNotification* notification, KSArray* modes) {
  list->events[list->count++] = {KSRetain(notification), notification->name(), notification->object(),
                                 ks::as<KSArray>(ks::rootFace(modes)->copy())};
  if (list->count == list->capacity) {
    list->capacity *= 2;
    list->events = static_cast<Event*>(realloc(list->events, list->capacity * sizeof(Event)));
  }
}

bool matches(const Event& event, KSNotification* notification, KSString* name, uint32_t mask) {
  if ((mask & KSNotificationCoalescingOnSender) && event.object != notification->object()) return false;
  if ((mask & KSNotificationCoalescingOnName) && event.name != name && !ks::rootFace(event.name)->isEqual(name))
    return false;
  return true;
}

// Removes the events matching notification under mask (all, or all but the
// first with keepFirst); answers how many were removed, plus one for a kept one.
uint32_t removeEventsWithMask(Events* list, KSNotification* notification, bool keepFirst, uint32_t mask) {
  if (!list->count || !mask) return 0;
  KSString* name = notification->name();
  uint32_t kept = 0, removed = 0, to = 0;
  for (uint32_t from = 0; from < list->count; from++) {
    Event& event = list->events[from];
    if (matches(event, notification, name, mask)) {
      if (keepFirst && !kept) {
        kept = 1;
      } else {
        releaseEvent(event);
        removed++;
        continue;
      }
    }
    list->events[to++] = event;
  }
  list->count = to;
  return removed + kept;
}

bool forMode(const Event& event, KSString* mode) {
  if (event.modes) return event.modes->containsObject(mode);
  return !mode || mode == KSDefaultRunLoopMode || ks::rootFace(mode)->isEqual(KSDefaultRunLoopMode);
}

// The first event for mode, taken out; its notification autoreleased.
KSNotification* takeFirstForMode(Events* list, KSString* mode) {
  for (uint32_t i = 0; i < list->count; i++) {
    if (!forMode(list->events[i], mode)) continue;
    Event event = list->events[i];
    for (uint32_t j = i + 1; j < list->count; j++) list->events[j - 1] = list->events[j];
    list->count--;
    KSRelease(event.modes);
    return event.notification->autorelease();
  }
  return nil;
}

void post(KSNotificationQueue* self, KSNotification* notification) {
  KS_DURING
    self->_notificationCenter->postNotification(notification);
  KS_HANDLER
    ks::log("KSNotificationQueue: ignoring exception '%@' (reason '%@') that raised during posting of notification "
            "'%@'",
            localException->name(), localException->reason(), notification->name());
  KS_ENDHANDLER
}

void attach(KSNotificationQueue* self) {
  if (self->_attached || (!self->_asapQueue->count && !self->_idleQueue->count)) return;
  KSRunLoop::class_()->currentRunLoop()->addRunLoopActivityMonitor(self);
  self->_attached = 1;
}

// ---- Class side.

id defaultQueue(Class self, SEL) {
  KSMutableDictionary* dictionary = _KSCurrentThread()->threadDictionary();
  KSString* key = ks::str<"KSDefaultNotificationQueue">();
  if (id queue = dictionary->objectForKey(key)) return queue;
  KSNotificationQueue* queue = ks::asClass<KSNotificationQueue>(self)->allocWithZone(nullptr)->init();
  dictionary->setObject_forKey(queue, key);
  KSRelease(queue);
  return queue;
}

void setTraceEventQueue(Class, SEL, BOOL on) {
  tracing = on;
  ks::log("TraceEventQueue: %@", on ? ks::str<"On">() : ks::str<"Off">());
}

// ---- Instance side.

id init(KSNotificationQueue* self, SEL) {
  return self->initWithNotificationCenter(KSNotificationCenter::class_()->defaultCenter());
}

id initWithNotificationCenter(KSNotificationQueue* self, SEL, KSNotificationCenter* center) {
  self = ks::sendSuper<KSNotificationQueue*>(&KSNotificationQueue::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_notificationCenter = KSRetain(center);
  self->_asapQueue = newEvents();
  self->_idleQueue = newEvents();
  self->_attached = 0;
  return self;
}

void dealloc(KSNotificationQueue* self, SEL _cmd) {
  freeEvents(self->_asapQueue);
  freeEvents(self->_idleQueue);
  KSRelease(self->_notificationCenter);
  ks::sendSuper<void>(&KSNotificationQueue::_obrt_class, self, _cmd);
}

void enqueueWithMask(KSNotificationQueue* self, SEL _cmd, KSNotification* notification, uint32_t style, uint32_t mask,
                     KSArray* modes) {
  switch (style) {
    case KSPostWhenIdle:
      if (removeEventsWithMask(self->_asapQueue, notification, true, mask) ||
          removeEventsWithMask(self->_idleQueue, notification, true, mask)) {
        if (tracing) ks::log("KSNotificationQueue dropped %@ ; coalesced in ASAP modes %@", notification, modes);
      } else {
        append(self->_idleQueue, notification, modes);
        if (tracing) ks::log("KSNotificationQueue <- %@ ; will post WHEN IDLE modes %@", notification, modes);
      }
      break;
    case KSPostASAP:
      removeEventsWithMask(self->_idleQueue, notification, false, mask);
      if (removeEventsWithMask(self->_asapQueue, notification, true, mask)) {
        if (tracing) ks::log("KSNotificationQueue dropped %@ ; coalesced in ASAP modes %@", notification, modes);
      } else {
        append(self->_asapQueue, notification, modes);
        if (tracing) ks::log("KSNotificationQueue <- %@ ; will post ASAP modes %@", notification, modes);
      }
      break;
    case KSPostNow:
      removeEventsWithMask(self->_idleQueue, notification, false, mask);
      removeEventsWithMask(self->_asapQueue, notification, false, mask);
      if (tracing) ks::log("KSNotificationQueue (NOW) -> %@", notification);
      KS_DURING
        self->_notificationCenter->postNotification(notification);
      KS_HANDLER
        ks::log("%@: ignoring exception '%@' (reason '%@') that raised during posting of notification '%@'",
                _KSMethodExceptionProem(self, _cmd), localException->name(), localException->reason(),
                notification->name());
      KS_ENDHANDLER
      break;
    default:
      break;
  }
  attach(self);
}

void enqueue(KSNotificationQueue* self, SEL, KSNotification* notification, uint32_t style) {
  self->enqueueNotification_postingStyle_coalesceMask_forModes(
      notification, style, KSNotificationCoalescingOnName | KSNotificationCoalescingOnSender, nullptr);
}

void dequeue(KSNotificationQueue* self, SEL, KSNotification* notification, uint32_t mask) {
  if (!mask) return;
  removeEventsWithMask(self->_idleQueue, notification, false, mask);
  removeEventsWithMask(self->_asapQueue, notification, false, mask);
}

void flush(KSNotificationQueue* self, SEL) {
  clearEvents(self->_asapQueue);
  clearEvents(self->_idleQueue);
}

uint32_t count(KSNotificationQueue* self, SEL) { return self->_asapQueue->count + self->_idleQueue->count; }

void postAsap(KSNotificationQueue* self, SEL, KSString* mode) {
  while (KSNotification* notification = takeFirstForMode(self->_asapQueue, mode)) {
    if (tracing) ks::log("KSNotificationQueue (ASAP) -> %@", notification);
    post(self, notification);
  }
}

BOOL postIdle(KSNotificationQueue* self, SEL, KSString* mode) {
  // Taken out first: idle notifications queued by observers meanwhile wait
  // for a later idle moment.
  std::vector<KSNotification*> taken;
  while (KSNotification* notification = takeFirstForMode(self->_idleQueue, mode)) taken.push_back(notification);
  for (KSNotification* notification : taken) {
    if (tracing) ks::log("KSNotificationQueue (IDLE) -> %@", notification);
    post(self, notification);
    self->_postAsapNotificationsForMode(mode);
  }
  if (taken.empty()) self->_postAsapNotificationsForMode(mode);
  return taken.empty() ? NO : YES;
}

BOOL monitorRunLoop(KSNotificationQueue* self, SEL, KSRunLoop*, KSString* mode, int activity, BOOL* quit) {
  BOOL postedIdle = NO;
  if (self->_asapQueue->count || self->_idleQueue->count) {
    if (activity == activityLimitDate || activity == activityHandled)
      self->_postAsapNotificationsForMode(mode);
    else if (activity == activityBeforeWait)
      postedIdle = self->_postIdleNotificationsForMode(mode);
  }
  *quit = !self->_asapQueue->count && !self->_idleQueue->count ? YES : NO;
  return postedIdle;
}

BOOL mightPostIdle(KSNotificationQueue* self, SEL) { return self->_idleQueue->count ? YES : NO; }

void monitoringDiscontinued(KSNotificationQueue* self, SEL) {
  self->_attached = 0;
  attach(self);
}

}  // namespace

KS_CLASS_DEFINITION(KSNotificationQueue, KSObject);
KS_REGISTER_CLASS(KSNotificationQueue,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithNotificationCenter>("initWithNotificationCenter:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<enqueue>("enqueueNotification:postingStyle:"),
                      ks::method<enqueueWithMask>("enqueueNotification:postingStyle:coalesceMask:forModes:"),
                      ks::method<dequeue>("dequeueNotificationsMatching:coalesceMask:"),
                      ks::method<flush>("_flushNotificationQueue"),
                      ks::method<count>("_count"),
                      ks::method<postAsap>("_postAsapNotificationsForMode:"),
                      ks::method<postIdle>("_postIdleNotificationsForMode:"),
                      ks::method<monitorRunLoop>("monitorRunLoop:mode:activity:quit:"),
                      ks::method<mightPostIdle>("_mightPostIdle"),
                      ks::method<monitoringDiscontinued>("monitoringDiscontinued"),
                  },
                  {
                      ks::method<defaultQueue>("defaultQueue"),
                      ks::method<setTraceEventQueue>("setTraceEventQueue:"),
                  });
