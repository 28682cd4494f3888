// Connects the platform start-up to the classes whose switches it reads,
// and the runtime's switch to multithreaded mode to the library's. The
// hooks are filled with the library's registrations, before any +load can
// run the start-up or any thread be started.
#include "keelson/objects/KSAllocationStatistics.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSPlatformStartUp.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"

namespace {

// The first extra thread is about to start: the library's word says so for
// good, the global locks exist before that thread runs, and observers hear
// of it once.
void becomeMultiThreaded() {
  __atomic_store_n(&_KSIsMultiThreaded, 1u, __ATOMIC_RELEASE);
  _KSToDoAtFirstThreadStart();
  _KSPostThreadNotification(KSWillBecomeMultiThreadedNotification, nil);
}

void sendToClass(const char* className, SEL sel, BOOL flag) { ks::send<void>(obrt_getClass(className), sel, flag); }

struct FillStartHooks {
  FillStartHooks() {
    KSPlatformStartHooks& h = _KSPlatformStartHooks;
    h.changeConstantStrings = _KSChangeConstantStrings;
    h.toDoAtProcessStart = _KSToDoAtProcessStart;
    h.enableAutoreleaseRelease = [](BOOL on) { sendToClass("KSAutoreleasePool", ks::sel<"enableRelease:">(), on); };
    h.setAutoreleaseHighWaterMark = [](uint32_t n) {
      ks::send<void>(obrt_getClass("KSAutoreleasePool"), ks::sel<"setPoolCountHighWaterMark:">(), n);
    };
    h.setAutoreleaseHighWaterResolution = [](uint32_t n) {
      ks::send<void>(obrt_getClass("KSAutoreleasePool"), ks::sel<"setPoolCountHighWaterResolution:">(), n);
    };
    h.enableFreedObjectCheck = [](BOOL on) {
      sendToClass("KSAutoreleasePool", ks::sel<"enableFreedObjectCheck:">(), on);
    };
    h.enableExceptionLogging = [](BOOL on) { sendToClass("KSException", ks::sel<"_enableLogging:">(), on); };
    h.toggleConnectionLogging = [] { ks::send<void>(obrt_getClass("KSConnection"), ks::sel<"_toggleLogging">()); };
    obrt_setMultithreadedHook(becomeMultiThreaded);
    // Events are recorded only while KSKeepAllocationStatistics is set.
    _KSSetAllocationEventRecorder(KSRecordAllocationEvent);
  }
};

FillStartHooks fillStartHooks __attribute__((init_priority(101)));

}  // namespace
