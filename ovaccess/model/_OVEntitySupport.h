// Helpers the entity's files share: typed reads of an outside property list
// (a value of the wrong kind reads as absent), the lazy-loading lock held for
// a scope, observer notification suppressed for a scope, and the replacing
// of a retained field.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;

namespace ov {

KSString* plistString(KSDictionary* plist, const char* key);
KSArray* plistArray(KSDictionary* plist, const char* key);
KSDictionary* plistDictionary(KSDictionary* plist, const char* key);
// True exactly when the value under key is the string "Y".
bool plistFlag(KSDictionary* plist, const char* key);

// Holds _OVGlobalModelLock (when it exists) from construction to destruction,
// so a build that raises releases exactly the lock it took.
class HeldLazyLoadingLock {
 public:
  HeldLazyLoadingLock();
  ~HeldLazyLoadingLock();
  HeldLazyLoadingLock(const HeldLazyLoadingLock&) = delete;
  HeldLazyLoadingLock& operator=(const HeldLazyLoadingLock&) = delete;

 private:
  id lock_;  // the lock taken, read once: the switch may make one meanwhile
};

// Suppresses this thread's observer notification for a scope.
class SuppressedObserverNotification {
 public:
  SuppressedObserverNotification();
  ~SuppressedObserverNotification();
  SuppressedObserverNotification(const SuppressedObserverNotification&) = delete;
  SuppressedObserverNotification& operator=(const SuppressedObserverNotification&) = delete;
};

// Stores value (already owned by the caller) in field and releases the old one.
template <class T>
void replaceOwned(T*& field, T* value) {
  T* old = field;
  field = value;
  if (old) ks::rootFace(old)->release();
}

}  // namespace ov
