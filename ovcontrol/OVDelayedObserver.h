// OVDelayedObserver, an observer whose notice is deferred: objectWillChange:
// queues it once on its observer queue, which sends it subjectChanged at
// the end of the run-loop event by priority (0 at once, 1 to 6 at the end
// of the event, lower numbers first, 7 only on request). _next is nil
// exactly when the observer is not queued. OVObserverProxy is a delayed
// observer that sends an action to a target.
//
//   OVObserverProxy* proxy = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
//       display, ks::sel<"redisplay:">(), 2);
//   OVObserverCenter::class_()->addObserver_forObject(proxy, record);
#pragma once

#include "keelson/objects/KSObject.h"

struct OVDelayedObserverQueue;

struct OVDelayedObserver : KSObject {
  KS_CLASS_FACE(OVDelayedObserver)

  OVDelayedObserver* _next;  // the following observer of its queue list; nil when not queued

  void objectWillChange(id object) { ks::send<void>(this, ks::sel<"objectWillChange:">(), object); }
  // 0 to 7; 3 unless a subclass answers otherwise.
  int priority() { return ks::send<int>(this, ks::sel<"priority">()); }
  OVDelayedObserverQueue* observerQueue() {
    return ks::send<OVDelayedObserverQueue*>(this, ks::sel<"observerQueue">());
  }
  // What the observer does once per event in which its objects changed.
  void subjectChanged() { ks::send<void>(this, ks::sel<"subjectChanged">()); }
  void discardPendingNotification() { ks::send<void>(this, ks::sel<"discardPendingNotification">()); }
};

struct OVObserverProxy : OVDelayedObserver {
  KS_CLASS_FACE(OVObserverProxy)

  id _target;  // not retained
  SEL _action;
  int _priority;

  OVObserverProxy* initWithTarget_action_priority(id target, SEL action, int priority) {
    return ks::send<OVObserverProxy*>(this, ks::sel<"initWithTarget:action:priority:">(), target, action, priority);
  }
};
