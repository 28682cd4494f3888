// The application's one-second timer, which lets an object bridge release
// on the main thread what other threads queued for release. It does
// nothing unless a class "KSJavaBridge" exists when it first fires; each
// tick holds the global request lock, then the persistence layer's
// faulting lock (when that layer is loaded), and gives them up in reverse.
#include <dlfcn.h>

#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

using ks::sel;
using ks::str;

// The forced-collection repeat count: set at each session time-out, -1 after the next tick.
int repeatCount = 0;
bool bridgeLookedUp = false;
Class bridgeClass = nullptr;

// The persistence layer's faulting lock, when that library is loaded and made it.
id faultingLock() {
  void* symbol = dlsym(RTLD_DEFAULT, "_OVFaultingRecursiveLock");
  return symbol ? *static_cast<id*>(symbol) : nil;  // the exported variable holds a lock or null
}

void purgeOnce() {
  if (ks::rootFace(ks::classAsObject(bridgeClass))->respondsToSelector(sel<"_purgeObjectsQueuedForRelease">()))
    ks::send<void>(bridgeClass, sel<"_purgeObjectsQueuedForRelease">());
}

void handleInitialTimer(VLApplication* self, SEL) {
  if (!bridgeLookedUp) {
    bridgeLookedUp = true;
    bridgeClass = velora::classNamed("KSJavaBridge");
  }
  if (!bridgeClass) return;
  struct RequestLock {
    VLApplication* app;
    explicit RequestLock(VLApplication* a) : app(a) { app->lockRequestHandling(); }
    ~RequestLock() { app->unlockRequestHandling(); }
  } requestLock(self);
  ks::HeldLock faulting(faultingLock());
  if (repeatCount > 0) {
    for (int i = 0; i < repeatCount; i++) {
      KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(str<"_VLForceGCNotification">(),
                                                                                  self);
      purgeOnce();
    }
    repeatCount = -1;
  } else {
    purgeOnce();
  }
}

void cancelInitialTimer(VLApplication* self, SEL) {
  if (!self->_initialTimer) return;
  ks::HeldLock held(velora::applicationLock(self));
  self->_initialTimer->invalidate();
  KSRelease(self->_initialTimer);
  self->_initialTimer = nil;
}

void sessionDidTimeOut(VLApplication*, SEL, KSNotification*) {
  repeatCount = VLApplication::class_()->_garbageCollectionRepeatCount();
}

void setNextCollectionCount(VLApplication*, SEL, int count) { repeatCount = count; }

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, InitialTimer,
                     {
                         ks::method<handleInitialTimer>("handleInitialTimer"),
                         ks::method<cancelInitialTimer>("cancelInitialTimer"),
                         ks::method<sessionDidTimeOut>("_sessionDidTimeOutNotification:"),
                         ks::method<setNextCollectionCount>("_setNextCollectionCount:"),
                     });
