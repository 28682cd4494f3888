// KSNotificationQueue: notifications to be posted later through a center,
// as soon as the run loop runs again or only when it is about to wait,
// coalesced by name, by sender or both. A queue drives itself as an
// activity monitor of the run loop of the thread that fills it: it is
// attached while either of its lists holds events. One thread uses a queue.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSNotification;
struct KSNotificationCenter;
struct KSNotificationQueueEvents;
struct KSRunLoop;

enum : uint32_t { KSPostWhenIdle = 1, KSPostASAP = 2, KSPostNow = 3 };
enum : uint32_t {
  KSNotificationNoCoalescing = 0,
  KSNotificationCoalescingOnName = 1,
  KSNotificationCoalescingOnSender = 2,
};

struct KSNotificationQueue : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The calling thread's queue, kept in its thread dictionary.
    Self* defaultQueue() { return ks::send<Self*>(this, ks::sel<"defaultQueue">()); }
    // Logs each enqueue, drop and post from then on.
    void setTraceEventQueue(BOOL on) { ks::send<void>(this, ks::sel<"setTraceEventQueue:">(), on); }
  };
  KS_CLASS_FACE(KSNotificationQueue)

  KSNotificationCenter* _notificationCenter;
  KSNotificationQueueEvents* _asapQueue;
  KSNotificationQueueEvents* _idleQueue;
  uint8_t _attached;
  void* _reserved;

  KSNotificationQueue* initWithNotificationCenter(KSNotificationCenter* center) {
    return ks::send<KSNotificationQueue*>(this, ks::sel<"initWithNotificationCenter:">(), center);
  }
  // Coalesces on name and sender, for the default mode.
  void enqueueNotification_postingStyle(KSNotification* notification, uint32_t style) {
    ks::send<void>(this, ks::sel<"enqueueNotification:postingStyle:">(), notification, style);
  }
  // modes nil: the default mode alone.
  void enqueueNotification_postingStyle_coalesceMask_forModes(KSNotification* notification, uint32_t style,
                                                             uint32_t mask, KSArray* modes) {
    ks::send<void>(this, ks::sel<"enqueueNotification:postingStyle:coalesceMask:forModes:">(), notification, style,
                   mask, modes);
  }
  void dequeueNotificationsMatching_coalesceMask(KSNotification* notification, uint32_t mask) {
    ks::send<void>(this, ks::sel<"dequeueNotificationsMatching:coalesceMask:">(), notification, mask);
  }
  void _flushNotificationQueue() { ks::send<void>(this, ks::sel<"_flushNotificationQueue">()); }
  uint32_t _count() { return ks::send<uint32_t>(this, ks::sel<"_count">()); }
  void _postAsapNotificationsForMode(KSString* mode) {
    ks::send<void>(this, ks::sel<"_postAsapNotificationsForMode:">(), mode);
  }
  BOOL _postIdleNotificationsForMode(KSString* mode) {
    return ks::send<BOOL>(this, ks::sel<"_postIdleNotificationsForMode:">(), mode);
  }
};
