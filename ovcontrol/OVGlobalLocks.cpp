// The multithreaded switch of the control layer and its process-wide locks.
// The variables stay null or NO until the switch runs; it runs once (the
// flag _OVFIsMultithreaded is set first and tested under a done-word), on the
// thread that makes the process multithreaded, before the new thread runs.
#include "ovcontrol/OVGlobalLocks.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"

extern "C" {
BOOL _OVFIsMultithreaded = NO;
OVSpinLock* _OVKVCLock = nullptr;
OVSpinLock* _OVGlobalRetainLock = nullptr;
OVSpinLock* _OVGlobalStaticLock = nullptr;
OVSpinLock* _OVFaultingQuickLock = nullptr;
id _OVGlobalObjectStoreLock = nil;
id _OVFaultingRecursiveLock = nil;
BOOL _OVDebugLocking = NO;
}

OVSpinLock* OVSpinLockAlloc(void) {
  auto* lock = static_cast<OVSpinLock*>(KSZoneMalloc(nullptr, sizeof(OVSpinLock)));
  *lock = 0;
  return lock;
}

namespace {

// The notification may come more than once, and the class method may be
// sent directly too: only the first call makes the locks.
void nowMultiThreaded(Class, SEL, KSNotification*) {
  if (__atomic_exchange_n(&_OVFIsMultithreaded, YES, __ATOMIC_ACQ_REL)) return;
  // Each lock is published whole: a thread that sees the pointer sees a free word.
  __atomic_store_n(&_OVKVCLock, OVSpinLockAlloc(), __ATOMIC_RELEASE);
  __atomic_store_n(&_OVGlobalRetainLock, OVSpinLockAlloc(), __ATOMIC_RELEASE);
  __atomic_store_n(&_OVGlobalStaticLock, OVSpinLockAlloc(), __ATOMIC_RELEASE);
  __atomic_store_n(&_OVFaultingQuickLock, OVSpinLockAlloc(), __ATOMIC_RELEASE);
  __atomic_store_n(&_OVGlobalObjectStoreLock, static_cast<id>(KSRecursiveLock::class_()->new_()), __ATOMIC_RELEASE);
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  __atomic_store_n(&_OVDebugLocking, defaults->boolForKey(ks::str<"OVLockingDebugEnabled">()) ? YES : NO,
                   __ATOMIC_RELEASE);
}

}  // namespace

KS_REGISTER_CATEGORY(OVNull, OVGlobalRetainLock, {}, {ks::method<nowMultiThreaded>("_ovNowMultiThreaded:")});

extern "C" {

void _OVInitGlobalRetainLock(void) {
  // Callers are +initialize methods of several classes, possibly racing on
  // two threads: the registration happens once.
  static const bool registered = [] {
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        ks::classAsObject(OVNull::class_()), ks::sel<"_ovNowMultiThreaded:">(), KSWillBecomeMultiThreadedNotification, nil);
    return true;
  }();
  (void)registered;
  if (KSThread::class_()->isMultiThreaded()) OVNull::class_()->_ovNowMultiThreaded(nullptr);
}

void _OVBadMultiThreadedAccess(id object, SEL sel, KSString* message) {
  // Addresses print all 64 bits through %x.
  ks::log("OVF lock violation in:[%@<%x> %s] Thread:%x: %@  (break on _OVBadMultiThreadedAccess to see backtrace)",
          object ? object->isa : nullptr, object, sel ? sel_getName(sel) : "(null)",
          KSThread::class_()->currentThread(), message);
}

// The receiver's class is what its class method answers, so a class
// method's receiver, a class, counts as that class.
void _OVRequestConcreteImplementation(id receiver, SEL sel, Class abstractClass) {
  KSRequestConcreteImplementation(receiver, sel, abstractClass);
}

}  // extern "C"
