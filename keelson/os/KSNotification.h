// KSNotification, the immutable name, object and user information that a
// notification center hands to its observers, and KSConcreteNotification,
// the one class the cluster makes. A concrete notification always has a
// name; its object and user information are retained and may be nil.
//
//   KSNotification* n = KSNotification::class_()->notificationWithName_object(name, sender);  // autoreleased
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;

struct KSNotification : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Autoreleased; nil for a nil name.
    Self* notificationWithName_object(KSString* name, id object) {
      return ks::send<Self*>(this, ks::sel<"notificationWithName:object:">(), name, object);
    }
    Self* notificationWithName_object_userInfo(KSString* name, id object, KSDictionary* userInfo) {
      return ks::send<Self*>(this, ks::sel<"notificationWithName:object:userInfo:">(), name, object, userInfo);
    }
  };
  KS_CLASS_FACE(KSNotification)

  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  id object() { return ks::send<id>(this, ks::sel<"object">()); }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  // A nil name frees the receiver and answers nil.
  KSNotification* initWithName_object_userInfo(KSString* name, id object, KSDictionary* userInfo) {
    return ks::send<KSNotification*>(this, ks::sel<"initWithName:object:userInfo:">(), name, object, userInfo);
  }
};

// The name's pointer carries the inline count of extra references in its
// two low bits (a string is at least 8-byte aligned); a count of 3 means the
// rest is in the process-wide table of extra counts.
struct KSConcreteNotification : KSNotification {
  KS_CLASS_FACE(KSConcreteNotification)
  KS_INIT_AS_FACE(KSNotification, initWithName_object_userInfo)

  uintptr_t nameAndRefCount;
  id _object;
  KSDictionary* _userInfo;
};
