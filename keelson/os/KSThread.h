// KSThread: the object standing for one thread of the process, made on the
// thread's first lookup and owned by that thread alone. The process becomes
// multithreaded once, for good, before its second thread exists; until then
// the library's global locks are nil and code runs unlocked.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;
struct KSDate;
struct KSMutableDictionary;

extern "C" {
extern KSString* const KSWillBecomeMultiThreadedNotification;
extern KSString* const KSThreadWillExitNotification;
extern KSString* const KSDidBecomeSingleThreadedNotification;
}

struct KSThread : KSObject {
  uint32_t seqNum;
  uint32_t lastStack;  // low bits of the stack page it was last looked up on
  KSMutableDictionary* _threadDictionary;
  id _runLoop;
  void* excHandlers;
  void* autoreleasePool;
  id doQueue;
  id doConversation;
  uint32_t doConversationCount;
  id doConversationRequest;
  void* reserved1;  // the start record of a thread started here
  void* reserved;

  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* currentThread() { return ks::send<Self*>(this, ks::sel<"currentThread">()); }
    BOOL isMultiThreaded() { return ks::send<BOOL>(this, ks::sel<"isMultiThreaded">()); }
    void detachNewThreadSelectorToTargetWithObject(SEL sel, id target, id argument) {
      ks::send<void>(this, ks::sel<"detachNewThreadSelector:toTarget:withObject:">(), sel, target, argument);
    }
    [[noreturn]] void exit() {
      ks::send<void>(this, ks::sel<"exit">());
      __builtin_unreachable();
    }
    void sleepUntilDate(KSDate* date) { ks::send<void>(this, ks::sel<"sleepUntilDate:">(), date); }
    void sleepForTimeInterval(double seconds) { ks::send<void>(this, ks::sel<"sleepForTimeInterval:">(), seconds); }
  };
  KS_CLASS_FACE(KSThread)


  KSMutableDictionary* threadDictionary() { return ks::send<KSMutableDictionary*>(this, ks::sel<"threadDictionary">()); }
  id runLoop() { return ks::send<id>(this, ks::sel<"runLoop">()); }
  void setRunLoop(id runLoop) { ks::send<void>(this, ks::sel<"setRunLoop:">(), runLoop); }
  void _setThreadName(KSString* name) { ks::send<void>(this, ks::sel<"_setThreadName:">(), name); }
  KSString* _threadName() { return ks::send<KSString*>(this, ks::sel<"_threadName">()); }
};

extern "C" {
// The calling thread's object, made on its first call there.
KSThread* _KSCurrentThread(void);
// Makes the process multithreaded, once: the runtime is told, the global
// locks are made and KSWillBecomeMultiThreadedNotification is posted. Code
// that starts a thread by other means than KSThread calls it before the
// thread exists.
void _KSBecomeMultiThreaded(void);
// Posts through the default notification center, when the process has one.
void _KSPostThreadNotification(KSString* name, id object);
}
