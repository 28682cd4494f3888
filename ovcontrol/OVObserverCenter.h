// OVObserverCenter, the process-wide registry that passes every object's
// willChange announcement to that object's observers and to the omniscient
// observers of every object. Neither observers nor observed objects are
// retained: whoever registers removes the registration before either is
// freed. An object's entry is its single observer, or an _OVCheapBag once
// it has two or more.
//
//   OVObserverCenter::class_()->addObserver_forObject(context, object);
//   object->willChange();   // context hears objectWillChange: with object
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;

// The observer role has no operations of its own: an observer answers
// objectWillChange: with the object about to change.
struct OVObserver : KSObject {
  KS_CLASS_FACE(OVObserver)
};

struct OVObserverCenter : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    void addObserver_forObject(id observer, id object) {
      ks::send<void>(this, ks::sel<"addObserver:forObject:">(), observer, object);
    }
    void removeObserver_forObject(id observer, id object) {
      ks::send<void>(this, ks::sel<"removeObserver:forObject:">(), observer, object);
    }
    // A new array of the object's observers, nil when it has none.
    KSArray* observersForObject(id object) {
      return ks::send<KSArray*>(this, ks::sel<"observersForObject:">(), object);
    }
    // The first observer of the object that is a kind of cls, nil when none.
    id observerForObject_ofClass(id object, Class cls) {
      return ks::send<id>(this, ks::sel<"observerForObject:ofClass:">(), object, cls);
    }
    void addOmniscientObserver(id observer) {
      ks::send<void>(this, ks::sel<"addOmniscientObserver:">(), observer);
    }
    void removeOmniscientObserver(id observer) {
      ks::send<void>(this, ks::sel<"removeOmniscientObserver:">(), observer);
    }
    // Announces that object is about to change; nil lets the calling
    // thread's next announcement of any object through.
    void notifyObserversObjectWillChange(id object) {
      ks::send<void>(this, ks::sel<"notifyObserversObjectWillChange:">(), object);
    }
    // Per thread: while the count is above 0 the thread's announcements
    // reach nobody.
    void suppressObserverNotification() { ks::send<void>(this, ks::sel<"suppressObserverNotification">()); }
    void enableObserverNotification() { ks::send<void>(this, ks::sel<"enableObserverNotification">()); }
    uint32_t observerNotificationSuppressCount() {
      return ks::send<uint32_t>(this, ks::sel<"observerNotificationSuppressCount">());
    }
  };
  KS_CLASS_FACE(OVObserverCenter)
};

namespace ov {
// The calling thread's observer notification suppressed for a scope and
// re-enabled however the scope ends.
class QuietObservers {
 public:
  QuietObservers() { OVObserverCenter::class_()->suppressObserverNotification(); }
  ~QuietObservers() { OVObserverCenter::class_()->enableObserverNotification(); }
  QuietObservers(const QuietObservers&) = delete;
  QuietObservers& operator=(const QuietObservers&) = delete;
};
}  // namespace ov
