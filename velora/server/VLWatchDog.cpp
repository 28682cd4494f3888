// The shared watchdog and its thread. The thread sleeps one period (a
// fraction of the time-out, so a wait is never cut off a whole period
// late), then pings every target under the lock with the same current
// time; stop lets it end after its current sleep.
#include "velora/server/VLWatchDog.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

using ks::sel;
using ks::str;

KSUserDefaults* defaults() { return KSUserDefaults::class_()->standardUserDefaults(); }

unsigned defaultPeriod() {
  int value = defaults()->integerForKey(str<"VLWatchDogTimeout">());
  return value < 1 ? 2u : static_cast<unsigned>(value);
}

int debugLevel() { return defaults()->integerForKey(str<"VLWatchDogDebug">()); }

std::mutex sharedLock;
VLWatchDog* shared = nullptr;

id sharedWithTimeout(Class cls, SEL, unsigned seconds) {
  std::lock_guard<std::mutex> hold(sharedLock);
  if (!shared) {
    shared = ks::send<VLWatchDog*>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"initWithTimeout:">(),
                                   seconds);
    shared->start();
  }
  return shared;
}

id sharedDefault(Class cls, SEL _cmd) { return sharedWithTimeout(cls, _cmd, 0); }

id initWithTimeout(VLWatchDog* self, SEL, unsigned seconds) {
  self = ks::sendSuper<VLWatchDog*>(&VLWatchDog::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_lock = KSLock::class_()->alloc()->init();
  self->_targets = KSMutableArray::class_()->alloc()->init();
  self->_timeout = seconds ? seconds : defaultPeriod();
  return self;
}

id init(VLWatchDog* self, SEL) { return self->initWithTimeout(0); }

void run(VLWatchDog* self, SEL) {
  int level = debugLevel();
  if (level >= 1) KSLog(str<"### WatchDog thread active ###">());
  while (self->_running.load()) {
    ks::AutoreleasePool pool;
    if (level > 1) KSLog(str<"### WatchDog thread sleeping ###">());
    usleep(static_cast<useconds_t>(velora::watchDogPeriodMilliseconds(self->_timeout) * 1000));
    if (level > 1) KSLog(str<"### WatchDog thread woke up ###">());
    self->_lock->lock();
    int now = static_cast<int>(time(nullptr));
    for (uint32_t i = 0; i < self->_targets->count(); i++) {
      id target = self->_targets->objectAtIndex(i);
      if (level > 1) KSLog(str<"### WatchDog thread pinging object %d ###">(), static_cast<int>(i));
      if (level > 2) KSLog(str<"### WatchDog thread pinging object %@ ###">(), target);
      ks::send<void>(target, sel<"ping:">(), now);
    }
    self->_lock->unlock();
  }
  if (level >= 1) KSLog(str<"### WatchDog thread exiting ... ###">());
}

void start(VLWatchDog* self, SEL) {
  if (self->_running.exchange(true)) return;
  KSThread::class_()->detachNewThreadSelectorToTargetWithObject(sel<"run">(), self, nil);
}

void stop(VLWatchDog* self, SEL) { self->_running.store(false); }

void addTarget(VLWatchDog* self, SEL, id target) {
  self->_lock->lock();
  self->_targets->addObject(target);
  self->_lock->unlock();
}

void removeTarget(VLWatchDog* self, SEL, id target) {
  self->_lock->lock();
  self->_targets->removeObjectIdenticalTo(target);
  self->_lock->unlock();
}

void dealloc(VLWatchDog* self, SEL) {
  self->stop();
  KSRelease(self->_targets);
  KSRelease(self->_lock);
  ks::sendSuper<void>(&VLWatchDog::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace velora {

long monotonicMilliseconds() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

long watchDogPeriodMilliseconds(unsigned timeoutSeconds) {
  return std::clamp(static_cast<long>(timeoutSeconds) * 250, 250L, 500L);
}

}  // namespace velora

KS_CLASS_DEFINITION(VLWatchDog, KSObject);
KS_REGISTER_CLASS(VLWatchDog,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithTimeout>("initWithTimeout:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<run>("run"),
                      ks::method<start>("start"),
                      ks::method<stop>("stop"),
                      ks::method<addTarget>("addTarget:"),
                      ks::method<removeTarget>("removeTarget:"),
                  },
                  {
                      ks::method<sharedWithTimeout>("watchDogWithTimeout:"),
                      ks::method<sharedDefault>("watchDog"),
                  },
                  {});
