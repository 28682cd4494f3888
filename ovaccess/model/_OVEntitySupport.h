// Helpers the entity's files share: typed reads of an outside property list
// (a value of the wrong kind reads as absent), the lazy-loading lock held for
// a scope, observer notification suppressed for a scope, and the replacing
// of a retained field.
#pragma once

#include "keelson/objects/KSObject.h"
#include "ovaccess/model/_OVOwnedFields.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct OVEntity;
struct OVEntityFlags;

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

// The entity's flag word, shared by the flags and the reference count: read
// atomically; changed only under _OVGlobalRetainLock, as a whole word, so a
// flag change and a retain never lose each other's update.
constexpr uint32_t kEntityRefCountShift = 9;
constexpr uint32_t kEntityAttributesLazy = 1u << 0;
constexpr uint32_t kEntityRelationshipsLazy = 1u << 1;
constexpr uint32_t kEntityClassPropertiesLazy = 1u << 2;
constexpr uint32_t kEntityPrimaryKeyLazy = 1u << 3;
constexpr uint32_t kEntityLockingLazy = 1u << 4;
constexpr uint32_t kEntityReadOnly = 1u << 5;
constexpr uint32_t kEntityAbstract = 1u << 6;
constexpr uint32_t kEntityCachesObjects = 1u << 8;
uint32_t entityFlagWord(OVEntityFlags* flags);
void setEntityFlags(OVEntityFlags* flags, uint32_t mask, bool on);
// Adds delta to the reference count; answers the count before the change.
uint32_t addEntityRefCount(OVEntityFlags* flags, int delta);

// The entity's by-name tables (OVEntity+Properties.cpp). Every change to its
// attribute or relationship list, or to a name in one, calls
// checkNameIndexes before the next lookup: a table that no longer matches
// its list is freed and the next lookup makes another. A change is never
// concurrent with lookups in the same entity (the lists themselves change),
// and a table that still matches is left alone, so the calls a lazy build
// makes while other threads look names up free nothing.
void checkNameIndexes(OVEntity* entity);
void freeNameIndexes(OVEntity* entity);


}  // namespace ov
