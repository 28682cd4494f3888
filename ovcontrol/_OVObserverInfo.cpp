// The per-thread observer state. The state belongs to the thread dictionary
// of its thread; the thread_local cache is a second, unowned reference that
// only its own thread reads, so no thread ever sees another's cache word.
#include "ovcontrol/_OVObserverInfo.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace {

// Read at every change announced (each key-value write to an instance
// variable).
thread_local constinit _OVObserverInfo* observerInfoCache = nullptr;

_OVObserverInfo* lookUp() {
  // Announcements reach the observer tables without messaging the center's
  // class: a thread's first one makes sure the locks will exist.
  _OVInitGlobalRetainLock();
  KSMutableDictionary* threadDictionary = KSThread::class_()->currentThread()->threadDictionary();
  KSString* key = ks::str<"_OVObserverInfo">();
  _OVObserverInfo* info = ks::as<_OVObserverInfo>(threadDictionary->objectForKey(key));
  if (!info) {
    info = _OVObserverInfo::class_()->alloc()->init();
    threadDictionary->setObject_forKey(info, key);
    KSRelease(info);
  }
  return info;
}

}  // namespace

namespace ov {

_OVObserverInfo* currentObserverInfo() {
  if (!observerInfoCache) observerInfoCache = lookUp();
  return observerInfoCache;
}

}  // namespace ov

KS_CLASS_DEFINITION(_OVObserverInfo, KSObject);
KS_REGISTER_CLASS(_OVObserverInfo, {}, {},
                  {ks::ivar<&_OVObserverInfo::_notificationSuppressCount>("_notificationSuppressCount"),
                   ks::ivar<&_OVObserverInfo::_lastWillChangeObject>("_lastWillChangeObject")});
