// The methods of OVDelayedObserver: an announcement queues the observer on
// its queue unless it is queued already (_next set), and freeing a queued
// observer takes it out of its list first.
#include "ovcontrol/OVDelayedObserver.h"

#include "ovcontrol/OVDelayedObserverQueue.h"

namespace {

using ks::sel;

void objectWillChange(OVDelayedObserver* self, SEL, id) {
  if (!self->_next) self->observerQueue()->enqueueObserver(self);
}

int priority(OVDelayedObserver*, SEL) { return 3; }

OVDelayedObserverQueue* observerQueue(OVDelayedObserver*, SEL) {
  return OVDelayedObserverQueue::class_()->defaultObserverQueue();
}

void subjectChanged(OVDelayedObserver*, SEL) {}

void discardPendingNotification(OVDelayedObserver* self, SEL) { self->observerQueue()->dequeueObserver(self); }

void dealloc(OVDelayedObserver* self, SEL) {
  if (self->_next) self->discardPendingNotification();
  ks::sendSuper<void>(&OVDelayedObserver::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVDelayedObserver, KSObject);
KS_REGISTER_CLASS(OVDelayedObserver,
                  {
                      ks::method<objectWillChange>("objectWillChange:"),
                      ks::method<priority>("priority"),
                      ks::method<observerQueue>("observerQueue"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<discardPendingNotification>("discardPendingNotification"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&OVDelayedObserver::_next>("_next")});
