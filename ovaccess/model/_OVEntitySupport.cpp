// The entity's shared helpers: typed reads of property lists that come from
// model files, and the scoped lazy-loading lock and observer suppression that
// undo themselves when an exception passes.
#include "ovaccess/model/_OVEntitySupport.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVGlobalLocks.h"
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

uint32_t entityFlagWord(OVEntityFlags* flags) {
  return __atomic_load_n(reinterpret_cast<uint32_t*>(flags), __ATOMIC_ACQUIRE);
}

void setEntityFlags(OVEntityFlags* flags, uint32_t mask, bool on) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  uint32_t* word = reinterpret_cast<uint32_t*>(flags);
  uint32_t value = __atomic_load_n(word, __ATOMIC_RELAXED);
  __atomic_store_n(word, on ? (value | mask) : (value & ~mask), __ATOMIC_RELEASE);
}

uint32_t addEntityRefCount(OVEntityFlags* flags, int delta) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  uint32_t* word = reinterpret_cast<uint32_t*>(flags);
  uint32_t value = __atomic_load_n(word, __ATOMIC_RELAXED);
  uint32_t count = value >> kEntityRefCountShift;
  if (delta < 0 && count == 0) return 0;
  uint32_t low = value & ((1u << kEntityRefCountShift) - 1);
  __atomic_store_n(word, low | ((count + delta) << kEntityRefCountShift), __ATOMIC_RELEASE);
  return count;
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
