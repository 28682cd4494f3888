// KSThread: lookup of the calling thread's object, thread start with the
// one-way switch to multithreaded mode, thread end and sleeping. The
// calling thread's object sits in a thread-local word, so no thread ever
// reads another's; a thread the library did not start gets its object
// released by a thread-local guard when it ends.
#include "keelson/os/KSThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "runtime/obrt.h"
#include "services/porthold/cthreads.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSWillBecomeMultiThreadedNotification);
KS_DEFINE_CONSTANT_STRING(KSThreadWillExitNotification);
KS_DEFINE_CONSTANT_STRING(KSDidBecomeSingleThreadedNotification);
}

namespace {

struct StartRecord {
  id target;
  SEL selector;
  id argument;
};

thread_local constinit KSThread* currentThread = nullptr;

// Releases the object of a thread the library did not start when that
// thread ends; a thread started here releases its own in _exit.
struct ForeignThreadEnd {
  bool armed = false;
  ~ForeignThreadEnd() {
    if (armed && currentThread) KSRelease(currentThread);
    currentThread = nullptr;
  }
};
thread_local ForeignThreadEnd foreignThreadEnd;

uint32_t nextSeqNum = 1;
uint32_t seqNumLock = 0;

bool isFirstThread() { return syscall(SYS_gettid) == getpid(); }

}  // namespace

void _KSPostThreadNotification(KSString* name, id object) {
  Class cls = obrt_getClass("KSNotificationCenter");
  if (!cls) return;
  id center = ks::send<id>(ks::classAsObject(cls), ks::sel<"defaultCenter">());
  ks::send<void>(center, ks::sel<"postNotificationName:object:">(), name, object);
}

namespace {

KSThread* makeThread() {
  Class cls = KSThread::class_();
  return ks::send<KSThread*>(ks::send<id>(ks::classAsObject(cls), ks::sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)),
                             ks::sel<"init">());
}

void* threadBody(void* p) {
  auto* start = static_cast<StartRecord*>(p);
  KSThread* thread = _KSCurrentThread();
  thread->_setThreadName(ks::str<"Keelson-created thread">());
  thread->reserved1 = start;
  _KSPostThreadNotification(ks::str<"_KSThreadDidStartNotification">(), nil);
  ks::send<void>(start->target, start->selector, start->argument);
  ks::send<void>(thread, ks::sel<"_exit">());
  return nullptr;
}

// ---- Class side.

id currentThreadMethod(Class, SEL) { return _KSCurrentThread(); }

BOOL isMultiThreaded(Class, SEL) { return ks::isMultiThreaded() ? YES : NO; }

void detach(Class, SEL, SEL selector, id target, id argument) {
  auto* start = static_cast<StartRecord*>(malloc(sizeof(StartRecord)));
  *start = {KSRetain(target), selector, KSRetain(argument)};
  _KSBecomeMultiThreaded();
  cthread_detach(cthread_fork(threadBody, start));
}

void exitClass(Class, SEL) { ks::send<void>(_KSCurrentThread(), ks::sel<"_exit">()); }

void sleepMilliseconds(double milliseconds) {
  if (milliseconds <= 0) return;
  if (milliseconds > 4294967295.0)
    for (;;) _KSMilliSleep(UINT32_MAX);
  _KSMilliSleep(static_cast<uint32_t>(milliseconds));
}

void sleepUntilDate(Class, SEL, KSDate* date) { sleepMilliseconds(date->timeIntervalSinceNow() * 1000.0); }
void sleepForTimeInterval(Class, SEL, double seconds) { sleepMilliseconds(seconds * 1000.0); }

// ---- Instance side.

id init(KSThread* self, SEL) {
  ks::SpinLockGuard guard(&seqNumLock);  // taken only once multithreaded
  self->seqNum = nextSeqNum++;
  return self;
}

[[noreturn]] void exitThread(KSThread* self, SEL) {
  _KSPostThreadNotification(KSThreadWillExitNotification, self);
  KSRelease(self);
  currentThread = nullptr;
  cthread_exit(0);
}

void dealloc(KSThread* self, SEL _cmd) {
  // Only the thread's own end may clear per-thread state; a last release
  // elsewhere must not dispose of the calling thread's pools.
  bool own = currentThread == self;
  id pool = ks::send<id>(ks::send<id>(ks::classAsObject(KSAutoreleasePool::class_()), ks::sel<"alloc">()),
                         ks::sel<"init">());
  if (auto* start = static_cast<StartRecord*>(self->reserved1)) {
    KSRelease(start->target);
    KSRelease(start->argument);
    free(start);
    self->reserved1 = nullptr;
  }
  for (id* field : {&self->_runLoop, &self->doConversation, &self->doConversationRequest, &self->doQueue,
                    reinterpret_cast<id*>(&self->_threadDictionary)}) {
    KSRelease(*field);
    *field = nil;
  }
  self->_setThreadName(nil);
  if (own) {
    ks::releaseAllAutoreleasePools();
    _KSClearExceptionStack(&_KSCurrentThreadRecord()->excHandlers);
    currentThread = nullptr;
  } else {
    KSRelease(pool);
  }
  ks::sendSuper<void>(&KSThread::_obrt_class, self, _cmd);
}

id threadDictionary(KSThread* self, SEL) {
  if (!self->_threadDictionary)
    self->_threadDictionary = KSMutableDictionary::class_()->alloc()->initWithCapacity(21);
  return self->_threadDictionary;
}

id runLoop(KSThread* self, SEL) { return self->_runLoop; }

void setRunLoop(KSThread* self, SEL, id runLoop) {
  id old = self->_runLoop;
  self->_runLoop = KSRetain(runLoop);
  KSRelease(old);
}

void setThreadName(KSThread*, SEL, KSString*) {}
id threadName(KSThread*, SEL) { return nil; }

KSString* description(KSThread*, SEL) {
  return ks::format("Thread %d", static_cast<int>(cthread_thread(cthread_self())));
}

}  // namespace

extern "C" KSThread* _KSCurrentThread(void) {
  if (KSThread* thread = currentThread) [[likely]]
    return thread;
  if (!ks::isMultiThreaded() && !isFirstThread()) {
    KSLog(ks::str<"*** a thread not started by KSThread looked itself up while the process was single-threaded; "
                  "code starting threads must call _KSBecomeMultiThreaded first">());
    _KSBecomeMultiThreaded();
    // Observers of the switch may have looked this thread up meanwhile.
    if (KSThread* made = currentThread) return made;
  }
  KSThread* thread = makeThread();
  int local;
  thread->lastStack = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&local) & ~uintptr_t{4095});
  currentThread = thread;
  if (!isFirstThread()) foreignThreadEnd.armed = true;
  return thread;
}

extern "C" void _KSBecomeMultiThreaded(void) { obrt_setMultithreaded(1); }

KS_CLASS_DEFINITION(KSThread, KSObject);
KS_REGISTER_CLASS(KSThread,
                  {
                      ks::method<init>("init"),
                      ks::method<exitThread>("_exit"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<threadDictionary>("threadDictionary"),
                      ks::method<runLoop>("runLoop"),
                      ks::method<setRunLoop>("setRunLoop:"),
                      ks::method<setThreadName>("_setThreadName:"),
                      ks::method<threadName>("_threadName"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<currentThreadMethod>("currentThread"),
                      ks::method<isMultiThreaded>("isMultiThreaded"),
                      ks::method<detach>("detachNewThreadSelector:toTarget:withObject:"),
                      ks::method<exitClass>("exit"),
                      ks::method<sleepUntilDate>("sleepUntilDate:"),
                      ks::method<sleepForTimeInterval>("sleepForTimeInterval:"),
                  },
                  {
                      ks::ivar<&KSThread::seqNum>("seqNum"),
                      ks::ivar<&KSThread::lastStack>("lastStack"),
                      ks::ivar<&KSThread::_threadDictionary>("threadDictionary"),
                      ks::ivar<&KSThread::_runLoop>("runLoop"),
                      ks::ivar<&KSThread::excHandlers>("excHandlers"),
                      ks::ivar<&KSThread::autoreleasePool>("autoreleasePool"),
                      ks::ivar<&KSThread::doQueue>("doQueue"),
                      ks::ivar<&KSThread::doConversation>("doConversation"),
                      ks::ivar<&KSThread::doConversationCount>("doConversationCount"),
                      ks::ivar<&KSThread::doConversationRequest>("doConversationRequest"),
                      ks::ivar<&KSThread::reserved1>("reserved1"),
                      ks::ivar<&KSThread::reserved>("reserved"),
                  });
