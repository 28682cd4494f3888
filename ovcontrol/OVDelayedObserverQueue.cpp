// The methods of OVDelayedObserverQueue. A list is circular through the
// observers' _next fields and held by its tail, the first observer queued;
// a newly queued observer goes right after the tail, so delivery, which
// takes the element after the tail, tells the most recent one first. An
// observer that is being told still counts as queued (its _next stays set)
// until its subjectChanged returns or raises.
#include "ovcontrol/OVDelayedObserverQueue.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace {

using ks::sel;

constexpr uint32_t kNone = OVObserverPriorityCount;
constexpr uint32_t kEndOfEventOrder = 400000;

OVDelayedObserverQueue* defaultQueue = nullptr;

id defaultObserverQueue(Class, SEL) {
  {
    ov::HeldSpinLock hold(_OVGlobalStaticLock);
    if (defaultQueue) return defaultQueue;
  }
  // Made outside the lock, which guards a few instructions only; the first
  // queue recorded wins.
  OVDelayedObserverQueue* made = OVDelayedObserverQueue::class_()->new_();
  OVDelayedObserverQueue* loser = nullptr;
  {
    ov::HeldSpinLock hold(_OVGlobalStaticLock);
    if (defaultQueue)
      loser = made;
    else
      defaultQueue = made;
  }
  KSRelease(loser);
  return defaultQueue;
}

OVDelayedObserverQueue* init(OVDelayedObserverQueue* self, SEL) {
  self = ks::as<OVDelayedObserverQueue>(ks::sendSuper<id>(&OVDelayedObserverQueue::_obrt_class, self, sel<"init">()));
  if (!self) return nil;
  self->_highestNonEmptyQueue = kNone;
  self->_modes = KSArray::class_()->arrayWithObject(KSDefaultRunLoopMode)->retain();
  return self;
}

// The observer's priority, refused outside 0 to 7: there is no list for it.
uint32_t checkedPriority(OVDelayedObserver* observer) {
  int p = observer->priority();
  if (p < 0 || p > OVObserverPriorityLater)
    ks::raise(KSInvalidArgumentException, "OVDelayedObserverQueue: priority %d of an observer of class %s is not between 0 and 7",
              p, class_getName(observer->isa));
  return uint32_t(p);
}

void schedule(OVDelayedObserverQueue* self) {
  KSRunLoop::class_()->currentRunLoop()->performSelector_target_argument_order_modes(
      sel<"_processEndOfEventObservers:">(), self, nil, kEndOfEventOrder, self->_modes);
  self->_haveEntryInNotificationQueue = YES;
}

void enqueueObserver(OVDelayedObserverQueue* self, SEL, OVDelayedObserver* observer) {
  if (!observer || observer->_next) return;
  uint32_t p = checkedPriority(observer);
  if (p == 0) {
    observer->subjectChanged();
    return;
  }
  OVDelayedObserver* tail = self->_queue[p];
  if (!tail) {
    observer->_next = observer;
    self->_queue[p] = observer;
  } else {
    observer->_next = tail->_next;
    tail->_next = observer;
  }
  if (p < self->_highestNonEmptyQueue) self->_highestNonEmptyQueue = p;
  if (!self->_haveEntryInNotificationQueue) schedule(self);
}

// Unlinks the observer when its list holds it. An observer being told is
// marked queued without being in any list, so the walk goes round once at
// most and then only clears the mark.
void dequeueObserver(OVDelayedObserverQueue* self, SEL, OVDelayedObserver* observer) {
  if (!observer || !observer->_next) return;
  int p = observer->priority();
  if (p <= 0 || p > OVObserverPriorityLater) return;
  OVDelayedObserver* tail = self->_queue[p];
  if (tail) {
    OVDelayedObserver* previous = tail;
    do {
      if (previous->_next == observer) break;
      previous = previous->_next;
    } while (previous != tail);
    if (previous->_next == observer) {
      if (observer == tail) {
        if (observer->_next == observer) {
          self->_queue[p] = nil;
        } else {
          previous->_next = observer->_next;
          self->_queue[p] = observer->_next;
        }
      } else {
        previous->_next = observer->_next;
      }
    }
  }
  observer->_next = nil;
}

void notifyObserversUpToPriority(OVDelayedObserverQueue* self, SEL, int limit) {
  while (int(self->_highestNonEmptyQueue) <= limit && self->_highestNonEmptyQueue < kNone) {
    uint32_t p = self->_highestNonEmptyQueue;
    OVDelayedObserver* tail = self->_queue[p];
    if (!tail) {
      self->_highestNonEmptyQueue++;
      continue;
    }
    OVDelayedObserver* taken;
    if (tail->_next == tail) {
      taken = tail;
      self->_queue[p] = nil;
      self->_highestNonEmptyQueue++;
    } else {
      taken = tail->_next;
      tail->_next = taken->_next;
    }
    try {
      taken->subjectChanged();
    } catch (...) {
      // Idle again, so a later announcement queues it and freeing it
      // walks no list.
      taken->_next = nil;
      throw;
    }
    taken->_next = nil;
  }
}

void processEndOfEventObservers(OVDelayedObserverQueue* self, SEL, id) {
  try {
    self->notifyObserversUpToPriority(6);
  } catch (...) {
    // The run loop swallows the exception: without a new perform the
    // observers still queued would wait for good.
    self->_haveEntryInNotificationQueue = NO;
    if (!self->isEmpty()) schedule(self);
    throw;
  }
  self->_haveEntryInNotificationQueue = NO;
}

BOOL isEmpty(OVDelayedObserverQueue* self, SEL) { return self->_highestNonEmptyQueue == kNone; }

void setRunLoopModes(OVDelayedObserverQueue* self, SEL, KSArray* modes) {
  KSArray* copy = modes->copy();
  KSRelease(self->_modes);
  self->_modes = copy;
}

KSArray* runLoopModes(OVDelayedObserverQueue* self, SEL) { return self->_modes; }

void dealloc(OVDelayedObserverQueue* self, SEL) {
  KSRelease(self->_modes);
  ks::sendSuper<void>(&OVDelayedObserverQueue::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVDelayedObserverQueue, KSObject);
KS_REGISTER_CLASS(OVDelayedObserverQueue,
                  {
                      ks::method<init>("init"),
                      ks::method<enqueueObserver>("enqueueObserver:"),
                      ks::method<dequeueObserver>("dequeueObserver:"),
                      ks::method<notifyObserversUpToPriority>("notifyObserversUpToPriority:"),
                      ks::method<processEndOfEventObservers>("_processEndOfEventObservers:"),
                      ks::method<isEmpty>("isEmpty"),
                      ks::method<setRunLoopModes>("setRunLoopModes:"),
                      ks::method<runLoopModes>("runLoopModes"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {ks::method<defaultObserverQueue>("defaultObserverQueue")},
                  {ks::ivar<&OVDelayedObserverQueue::_highestNonEmptyQueue>("_highestNonEmptyQueue"),
                   ks::ivar<&OVDelayedObserverQueue::_haveEntryInNotificationQueue>("_haveEntryInNotificationQueue"),
                   ks::ivar<&OVDelayedObserverQueue::_modes>("_modes")});
