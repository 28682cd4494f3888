// KSRunLoop, the per-thread event loop: input ports grouped by mode, each
// mode waiting on one runtime port set, with timers, delayed performs and
// activity monitors. A loop is run only by its own thread; other threads
// may add and remove ports (under the mode-ports lock) and wake it.
// _currentMode is nil except inside a pass, and is restored on every exit.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSMachMessage.h"

struct KSArray;
struct KSDate;
struct KSMutableArray;
struct KSPort;
struct KSTimer;
struct KSRunLoopModeInfo;
struct KSRunLoopObjectList;
struct KSPerformTimer;

extern "C" {
extern KSString* const KSDefaultRunLoopMode;
extern KSString* const KSConnectionReplyMode;
// Receive calls made and receive buffers enlarged, for statistics.
extern uint32_t _KSMsgReceiveCount;
extern uint32_t _KSMsgResizeCount;
}

struct KSRunLoop : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The calling thread's loop, made on first use.
    Self* currentRunLoop() { return ks::send<Self*>(this, ks::sel<"currentRunLoop">()); }
  };
  KS_CLASS_FACE(KSRunLoop)

  KSRunLoopModeInfo* _modes;  // most recently used first
  KSString* _currentMode;
  id _callout;
  KSRunLoopObjectList* _callouts;
  KSRunLoopObjectList* _timers;  // pairs: timer, mode value; by fire date
  id _condition;
  void* _currentSet;
  void* _msg;
  KSPerformTimer* _performers;  // by order
  KSPort* _wakeupPort;
  KSPort* _winMessagePort;

  KSString* currentMode() { return ks::send<KSString*>(this, ks::sel<"currentMode">()); }
  KSMutableArray* allModes() { return ks::send<KSMutableArray*>(this, ks::sel<"allModes">()); }
  void addRunLoopActivityMonitor(id monitor) {
    ks::send<void>(this, ks::sel<"addRunLoopActivityMonitor:">(), monitor);
  }

  void addPort_forMode(KSPort* port, KSString* mode) { ks::send<void>(this, ks::sel<"addPort:forMode:">(), port, mode); }
  void removePort_forMode(KSPort* port, KSString* mode) {
    ks::send<void>(this, ks::sel<"removePort:forMode:">(), port, mode);
  }
  KSMutableArray* portsForMode(KSString* mode) {
    return ks::send<KSMutableArray*>(this, ks::sel<"portsForMode:">(), mode);
  }
  BOOL containsPort_forMode(KSPort* port, KSString* mode) {
    return ks::send<BOOL>(this, ks::sel<"containsPort:forMode:">(), port, mode);
  }

  KSDate* limitDateForMode(KSString* mode) { return ks::send<KSDate*>(this, ks::sel<"limitDateForMode:">(), mode); }
  void acceptInputForMode_beforeDate(KSString* mode, KSDate* date) {
    ks::send<void>(this, ks::sel<"acceptInputForMode:beforeDate:">(), mode, date);
  }
  BOOL runMode_beforeDate(KSString* mode, KSDate* date) {
    return ks::send<BOOL>(this, ks::sel<"runMode:beforeDate:">(), mode, date);
  }
  void run() { ks::send<void>(this, ks::sel<"run">()); }
  void runUntilDate(KSDate* date) { ks::send<void>(this, ks::sel<"runUntilDate:">(), date); }
  BOOL runBeforeDate(KSDate* date) { return ks::send<BOOL>(this, ks::sel<"runBeforeDate:">(), date); }
  BOOL runMode_untilDate(KSString* mode, KSDate* date) {
    return ks::send<BOOL>(this, ks::sel<"runMode:untilDate:">(), mode, date);
  }
  void configureAsServer() { ks::send<void>(this, ks::sel<"configureAsServer">()); }
  // Makes the loop return from a wait in its own thread; any thread may call it.
  void _wakeup() { ks::send<void>(this, ks::sel<"_wakeup">()); }

  // Timers (KSRunLoop+Timers.cpp).
  void addTimer_forMode(KSTimer* timer, KSString* mode) {
    ks::send<void>(this, ks::sel<"addTimer:forMode:">(), timer, mode);
  }
  void removeTimer_forMode(KSTimer* timer, KSString* mode) {
    ks::send<void>(this, ks::sel<"removeTimer:forMode:">(), timer, mode);
  }
  KSMutableArray* timersForMode(KSString* mode) {
    return ks::send<KSMutableArray*>(this, ks::sel<"timersForMode:">(), mode);
  }
  BOOL containsTimer_forMode(KSTimer* timer, KSString* mode) {
    return ks::send<BOOL>(this, ks::sel<"containsTimer:forMode:">(), timer, mode);
  }
  void removeTimersWithTarget_selector_withObject(id target, SEL selector, id object) {
    ks::send<void>(this, ks::sel<"removeTimersWithTarget:selector:withObject:">(), target, selector, object);
  }
  void _invalidateTimers() { ks::send<void>(this, ks::sel<"_invalidateTimers">()); }

  // Delayed performs. Neither target nor argument is retained: whoever
  // schedules a perform cancels it before its target goes away.
  void performSelector_target_argument_order_modes(SEL selector, id target, id argument, uint32_t order,
                                                   KSArray* modes) {
    ks::send<void>(this, ks::sel<"performSelector:target:argument:order:modes:">(), selector, target, argument, order,
                   modes);
  }
  void cancelPerformSelector_target_argument(SEL selector, id target, id argument) {
    ks::send<void>(this, ks::sel<"cancelPerformSelector:target:argument:">(), selector, target, argument);
  }
};

extern "C" {
// Receives one message from the port set of record into buffer (a receive
// buffer: a port word, then the raw message), waiting at most seconds
// (4294967.295 or more: no limit; 0 or less: a poll). Answers the buffer,
// possibly moved by an enlargement, with the receiving port's object in
// its port word; null on a time-out or for a null record. Raises on any
// other receive failure.
void* KSCheapPortSetAcceptInput(void* record, void* buffer, double seconds);
}
