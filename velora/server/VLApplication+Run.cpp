// The application's main loop and idle time-out: run registers the
// adaptors, settles whether requests are serialised and whether the run
// loop may wait without a limit, then passes over the adaptors and the run
// loop until terminate; each adaptor that listens says where once it is
// registered. The time-out timer measures idle time from the last
// dispatched request, so a request postpones termination.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLAdaptor.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

using ks::sel;
using ks::str;

void run(VLApplication* self, SEL) {
  KSArray* adaptors = self->_adaptors;
  uint32_t count = adaptors->count();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->postNotificationName_object(VLApplicationWillFinishLaunchingNotification, self);
  KSRelease(self->_runLoopDate);
  self->_runLoopDate = nil;
  center->addObserver_selector_name_object(self, sel<"becomesMultiThreaded">(), KSWillBecomeMultiThreadedNotification,
                                           nil);
  center->addObserver_selector_name_object(self, sel<"_sessionDidTimeOutNotification:">(),
                                           str<"VLSessionDidTimeOutNotification">(), nil);
  KSString* setting = VLApplication::class_()->_allowsConcurrentRequestHandling();
  // Only the exact word "YES" allows it; the default wins over the subclass.
  BOOL concurrent = setting ? setting->isEqualToString(str<"YES">()) : self->allowsConcurrentRequestHandling();
  self->_isMTProtectedFlag = concurrent ? NO : YES;
  for (uint32_t i = 0; i < count; i++) {
    VLAdaptor* adaptor = ks::as<VLAdaptor>(adaptors->objectAtIndex(i));
    adaptor->registerForEvents();
    velora::logListening(self, adaptor);
    if (self->_timedRunLoopFlag) self->_timedRunLoopFlag = adaptor->doesBusyRunOnce();
  }
  if (self->_timedRunLoopFlag) {
    self->_runLoopDate = KSRetain(KSDate::class_()->distantFuture());
  } else {
    self->_runLoopDate = KSRetain(KSDate::class_()->date());
    self->cancelInitialTimer();
  }
  if (self->respondsToSelector(sel<"_openInitialURL">())) ks::send<void>(self, sel<"_openInitialURL">());
  center->postNotificationName_object(VLApplicationDidFinishLaunchingNotification, self);
  self->logWithFormat(str<"Waiting for requests...">());
  do {
    for (uint32_t i = 0; i < count; i++) ks::as<VLAdaptor>(adaptors->objectAtIndex(i))->runOnce();
  } while (self->runOnce());
  for (uint32_t i = count; i > 0; i--) ks::as<VLAdaptor>(adaptors->objectAtIndex(i - 1))->unregisterForEvents();
  self->cancelInitialTimer();
}

// terminate may come from a worker thread (a request, the monitor) while
// the main thread's loop reads the flag.
BOOL terminating(VLApplication* self) { return __atomic_load_n(&self->_terminating, __ATOMIC_ACQUIRE); }

BOOL runOnce(VLApplication* self, SEL) {
  velora::actOnRefusalSignal(self);
  if (terminating(self)) return NO;
  self->_currentRunLoop->runMode_beforeDate(KSDefaultRunLoopMode, self->_runLoopDate);
  return YES;
}

KSRunLoop* runLoop(VLApplication* self, SEL) { return self->_currentRunLoop; }
void terminate(VLApplication* self, SEL) { __atomic_store_n(&self->_terminating, BOOL(YES), __ATOMIC_RELEASE); }
BOOL isTerminating(VLApplication* self, SEL) { return terminating(self); }
double timeOut(VLApplication* self, SEL) { return self->_timeOut; }

// A distant date answers its own interval to any date, so the two are subtracted here.
double intervalToDistantFuture() {
  return KSDate::class_()->distantFuture()->timeIntervalSinceReferenceDate() -
         KSDate::class_()->date()->timeIntervalSinceReferenceDate();
}

void setTimeOut(VLApplication* self, SEL, double seconds) {
  ks::HeldLock held(velora::applicationLock(self));
  self->_timeOut = seconds == 0 ? intervalToDistantFuture() : seconds;
  self->_scheduleApplicationTimerForTimeInterval(self->_timeOut);
}

void scheduleApplicationTimer(VLApplication* self, SEL, double seconds) {
  ks::HeldLock held(velora::applicationLock(self));
  if (self->_timer) self->_timer->invalidate();
  KSRelease(self->_timer);
  self->_timer = KSRetain(KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      seconds, self, sel<"_terminateNow:">(), nil, NO));
  self->_currentRunLoop->addTimer_forMode(self->_timer, KSDefaultRunLoopMode);
}

void terminateNow(VLApplication* self, SEL, KSTimer*) {
  double idle = KSDate::class_()->date()->timeIntervalSinceReferenceDate() - velora::lastApplicationAccessTime();
  if (idle >= self->_timeOut) {
    self->terminate();
    self->_timeOut = 0;
    self->_scheduleApplicationTimerForTimeInterval(0);
  } else {
    self->_scheduleApplicationTimerForTimeInterval(self->_timeOut - idle);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, Run,
                     {
                         ks::method<run>("run"),
                         ks::method<runOnce>("runOnce"),
                         ks::method<runLoop>("runLoop"),
                         ks::method<terminate>("terminate"),
                         ks::method<isTerminating>("isTerminating"),
                         ks::method<setTimeOut>("setTimeOut:"),
                         ks::method<timeOut>("timeOut"),
                         ks::method<scheduleApplicationTimer>("_scheduleApplicationTimerForTimeInterval:"),
                         ks::method<terminateNow>("_terminateNow:"),
                     });
