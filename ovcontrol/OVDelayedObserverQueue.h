// OVDelayedObserverQueue: eight circular lists of queued delayed observers,
// one per priority, each held by its tail entry (the first observer queued,
// told last). _highestNonEmptyQueue is never above the lowest priority that
// holds observers (8 when none), and at most one end-of-event perform is
// scheduled at a time. A queue is not locked: it belongs to the thread
// whose run loop delivers it.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct OVDelayedObserver;

constexpr uint32_t OVObserverPriorityCount = 8;
// The largest priority, delivered only when asked for.
constexpr int OVObserverPriorityLater = 7;

struct OVDelayedObserverQueue : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The process-wide queue, made on first use.
    Self* defaultObserverQueue() { return ks::send<Self*>(this, ks::sel<"defaultObserverQueue">()); }
  };
  KS_CLASS_FACE(OVDelayedObserverQueue)

  OVDelayedObserver* _queue[OVObserverPriorityCount];  // tail entries, nil for an empty list
  uint32_t _highestNonEmptyQueue;                      // 8 when every list is empty
  BOOL _haveEntryInNotificationQueue;                  // an end-of-event perform is scheduled
  KSArray* _modes;                                     // run-loop modes of that perform, owned

  void enqueueObserver(OVDelayedObserver* observer) {
    ks::send<void>(this, ks::sel<"enqueueObserver:">(), observer);
  }
  void dequeueObserver(OVDelayedObserver* observer) {
    ks::send<void>(this, ks::sel<"dequeueObserver:">(), observer);
  }
  // Tells the queued observers of priorities up to limit, lower numbers first.
  void notifyObserversUpToPriority(int limit) {
    ks::send<void>(this, ks::sel<"notifyObserversUpToPriority:">(), limit);
  }
  void _processEndOfEventObservers(id argument) {
    ks::send<void>(this, ks::sel<"_processEndOfEventObservers:">(), argument);
  }
  BOOL isEmpty() { return ks::send<BOOL>(this, ks::sel<"isEmpty">()); }
  void setRunLoopModes(KSArray* modes) { ks::send<void>(this, ks::sel<"setRunLoopModes:">(), modes); }
  KSArray* runLoopModes() { return ks::send<KSArray*>(this, ks::sel<"runLoopModes">()); }
};
