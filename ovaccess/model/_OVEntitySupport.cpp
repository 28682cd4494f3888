// The entity's shared helpers: typed reads of property lists that come from
// model files, and the scoped lazy-loading lock and observer suppression that
// undo themselves when an exception passes.
#include "ovaccess/model/_OVEntitySupport.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVObserverCenter.h"

namespace ov {

namespace {

template <class T>
T* typedValue(KSDictionary* plist, const char* key) {
  if (!plist) return nullptr;
  id value = plist->objectForKey(KSString::class_()->stringWithUTF8String(key));
  if (!value || !ks::rootFace(value)->isKindOfClass(T::class_())) return nullptr;
  return ks::as<T>(value);
}

}  // namespace

KSString* plistString(KSDictionary* plist, const char* key) { return typedValue<KSString>(plist, key); }
KSArray* plistArray(KSDictionary* plist, const char* key) { return typedValue<KSArray>(plist, key); }
KSDictionary* plistDictionary(KSDictionary* plist, const char* key) { return typedValue<KSDictionary>(plist, key); }

bool plistFlag(KSDictionary* plist, const char* key) {
  KSString* value = plistString(plist, key);
  return value && value->isEqualToString(ks::str<"Y">());
}

HeldLazyLoadingLock::HeldLazyLoadingLock() : lock_(__atomic_load_n(&_OVGlobalModelLock, __ATOMIC_ACQUIRE)) {
  if (lock_) ks::send<void>(lock_, ks::sel<"lock">());
}
HeldLazyLoadingLock::~HeldLazyLoadingLock() {
  if (lock_) ks::send<void>(lock_, ks::sel<"unlock">());
}

SuppressedObserverNotification::SuppressedObserverNotification() {
  OVObserverCenter::class_()->suppressObserverNotification();
}
SuppressedObserverNotification::~SuppressedObserverNotification() {
  OVObserverCenter::class_()->enableObserverNotification();
}

}  // namespace ov
