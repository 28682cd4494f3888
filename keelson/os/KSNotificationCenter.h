// KSNotificationCenter: observers registered for a name (or any name) and
// an object (or any object), called at once, on the posting thread, by a
// post that matches. Registrations live in a registry; a nil table lists
// the nameless ones in registration order and an open-addressing table the
// named ones, by their name's hash when they are for any object and by the
// hash of name and object together when they are for one. Both tables hold
// registry indexes only.
//
// Observers are called without the center's lock, from a copy of the
// matching registrations, so an observer may register, remove and post on
// the same center. A removal waits while another thread is calling the
// observer being removed (while serialize-removes is on, the default): a
// remover must therefore not hold a lock that this observer's call needs.
// Neither observers nor objects are retained: remove an observer before
// it goes away.
//
//   KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
//   center->addObserver_selector_name_object(observer, ks::sel<"changed:">(), name, nil);
//   center->postNotificationName_object(name, sender);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCondition;
struct KSDictionary;
struct KSNotification;

// One registration: the name is an owned copy (nil for any name) and
// nameHash its hash (0 without a name); order is the center's count of
// registrations when it was made, so posts keep registration order across
// the table's separate paths; object (nil for any object) and observer are
// not retained; method is what a post calls.
struct KSNotificationRegistration {
  KSString* name;
  uint32_t nameHash;
  uint32_t order;
  id object;
  id observer;
  SEL selector;
  IMP method;
  uint32_t flags;
};
KS_ENCODE_STRUCT(KSNotificationRegistration, "{KSNotificationRegistration=@II@@:^?I}");

// Called by applyCallBack:context:name:object:literally: once per matching
// registration.
typedef void (*KSNotificationCallBack)(KSNotificationRegistration* registration, void* context);

struct KSNotificationCenter : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The process's default center, or, sent to a subclass, that subclass's
    // own (made on first use; nil when the subclass's init answers nil).
    Self* defaultCenter() { return ks::send<Self*>(this, ks::sel<"defaultCenter">()); }
    // Whether a removal waits for other threads' calls of the observer (all centers).
    void setNotificationCenterSerializeRemoves(BOOL on) {
      ks::send<void>(this, ks::sel<"setNotificationCenterSerializeRemoves:">(), on);
    }
  };
  KS_CLASS_FACE(KSNotificationCenter)

  KSCondition* _lock;  // nil while the process is single-threaded
  KSNotificationRegistration* _registry;
  uint32_t _registry_size;
  uint32_t _registry_count;
  int32_t* _niltable;
  uint32_t _niltable_size;
  uint32_t _niltable_count;
  int32_t* _hashtable;
  uint32_t _hashtable_size;
  uint32_t _hashtable_count;  // the hash mask; 0 while there is no table
  uint32_t _deleted_count;
  uint32_t _next_order;  // the order the next registration gets
  void* _reserved1;  // the ring of posts in progress
  void* _reserved;   // the names' filter: one bit per name hash class (KSNotificationCenterPrivate.h)
  void* _tails;      // where the long probe paths end (KSNotificationCenterPrivate.h); under the lock

  // A nil observer is ignored. Registering again adds another registration.
  void addObserver_selector_name_object(id observer, SEL selector, KSString* name, id object) {
    ks::send<void>(this, ks::sel<"addObserver:selector:name:object:">(), observer, selector, name, object);
  }
  void addObserver_selector_name_object_flags(id observer, SEL selector, KSString* name, id object, uint32_t flags) {
    ks::send<void>(this, ks::sel<"addObserver:selector:name:object:flags:">(), observer, selector, name, object,
                   flags);
  }
  // Every registration of the observer.
  void removeObserver(id observer) { ks::send<void>(this, ks::sel<"removeObserver:">(), observer); }
  // A nil name (object) removes registrations of any name (object); a given
  // one removes only registrations for that name (object).
  void removeObserver_name_object(id observer, KSString* name, id object) {
    ks::send<void>(this, ks::sel<"removeObserver:name:object:">(), observer, name, object);
  }
  // Posts raise KSInvalidArgumentException for a nil notification or name;
  // the first exception an observer raises reaches the poster after every
  // matching observer was called.
  void postNotification(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"postNotification:">(), notification);
  }
  void postNotificationName_object(KSString* name, id object) {
    ks::send<void>(this, ks::sel<"postNotificationName:object:">(), name, object);
  }
  void postNotificationName_object_userInfo(KSString* name, id object, KSDictionary* userInfo) {
    ks::send<void>(this, ks::sel<"postNotificationName:object:userInfo:">(), name, object, userInfo);
  }
  void postNotificationName_object_userInfo_flags(KSString* name, id object, KSDictionary* userInfo,
                                                  uint32_t flags) {
    ks::send<void>(this, ks::sel<"postNotificationName:object:userInfo:flags:">(), name, object, userInfo, flags);
  }
  // Takes no lock: the caller holds the center's lock or knows no other
  // thread uses the center.
  void applyCallBack_context_name_object_literally(KSNotificationCallBack callBack, void* context, KSString* name,
                                                   id object, BOOL literally) {
    ks::send<void>(this, ks::sel<"applyCallBack:context:name:object:literally:">(), callBack, context, name, object,
                   literally);
  }
  // With literally NO, the registrations a post of name and object would
  // call; with YES, those registered for exactly that name and object.
  uint32_t countObserversName_object_literally(KSString* name, id object, BOOL literally) {
    return ks::send<uint32_t>(this, ks::sel<"countObserversName:object:literally:">(), name, object, literally);
  }
  // The highest suspension behaviour (flags AND 7) of the matching registrations; 0 for none.
  uint32_t suspensionBehaviorName_object_literally(KSString* name, id object, BOOL literally) {
    return ks::send<uint32_t>(this, ks::sel<"suspensionBehaviorName:object:literally:">(), name, object, literally);
  }
  void _taskNowMultiThreaded() { ks::send<void>(this, ks::sel<"_taskNowMultiThreaded">()); }
  void _taskNowSingleThreaded() { ks::send<void>(this, ks::sel<"_taskNowSingleThreaded">()); }
  // Looks every registration's method up again, after a library load.
  void _bundleLoaded() { ks::send<void>(this, ks::sel<"_bundleLoaded">()); }
};
