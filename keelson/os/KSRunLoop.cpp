// KSRunLoop: making loops, modes and their port sets, the process port set
// with the task's notify port, activity monitors and one pass of the loop.
// A mode's port list and its runtime set change together under
// ModePortsGate; _currentMode is set for the length of a pass and restored
// on every way out, so nested passes see the inner mode.
#include "keelson/os/KSRunLoop.h"

#include <cstdlib>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSEmptyMessage.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSRunLoopPrivate.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSConstantString.h"
#include "services/porthold/cthreads.h"
#include "services/porthold/port_log.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSDefaultRunLoopMode);
KS_DEFINE_CONSTANT_STRING_TEXT(KSConnectionReplyMode, "KSConnection Seeking Reply");
}

namespace {

using namespace ks::runloop;

constexpr int32_t wakeupMessageId = 0x0FABFEED;
constexpr int activityLimitDate = 4, activityHandled = 1, activityBeforeWait = 3;

KSRunLoop* notifyRunLoop = nullptr;
KSPort* machNotifyPort = nullptr;
KSRunLoopPortSet allPorts{nullptr, 0};
uint32_t processPortsLock = 0;
id modePortsGate = nil;

[[noreturn]] void raiseAddFailure(port_name_t port, port_set_name_t set, kern_return_t result) {
  ks::raise(KSInternalInconsistencyException, "couldn't add port %d to port set %d (%s)", static_cast<int>(port),
            static_cast<int>(set), mach_error_string(result));
}

port_set_name_t newPortSet() {
  port_set_name_t set = 0;
  kern_return_t result = port_set_allocate(0, &set);
  if (result != KERN_SUCCESS) ks::raise(KSInternalInconsistencyException, "couldn't allocate port set (%d)", result);
  return set;
}

void addToSet(KSRunLoopPortSet* record, KSPort* port, bool first) {
  port_name_t number = static_cast<port_name_t>(port->machPort());
  kern_return_t result = first ? port_set_add(0, record->set, number) : port_set_add_again(0, record->set, number);
  if (result != KERN_SUCCESS) raiseAddFailure(number, record->set, result);
  append(&record->ports, port);
}

// The process port set and the task's notify port, made once.
void makeProcessPorts() {
  ks::SpinLockGuard guard(&processPortsLock);
  if (!allPorts.ports) {
    allPorts.set = newPortSet();
    allPorts.ports = newList(16);
  }
  if (!machNotifyPort) {
    port_name_t number = 0;
    if (task_get_special_port(0, TASK_NOTIFY_PORT, &number) == KERN_SUCCESS && number != 0) {
      machNotifyPort = KSPort::class_()->alloc()->initWithMachPort(static_cast<int>(number));
    } else {
      machNotifyPort = KSPort::class_()->alloc()->init();
      task_set_special_port(0, TASK_NOTIFY_PORT, static_cast<port_name_t>(machNotifyPort->machPort()));
    }
    machNotifyPort->setDelegate(ks::classAsObject(KSMachPort::class_()));
    if (indexOf(allPorts.ports, machNotifyPort) == UINT32_MAX) addToSet(&allPorts, machNotifyPort, true);
  }
}

KSRunLoopModeInfo* newModeInfo(KSRunLoop* loop, KSString* mode) {
  auto* info = static_cast<KSRunLoopModeInfo*>(calloc(1, sizeof(KSRunLoopModeInfo)));
  info->portSet.set = newPortSet();
  info->portSet.ports = newList(2);
  info->mode = mode->copy();
  if (loop == __atomic_load_n(&notifyRunLoop, __ATOMIC_ACQUIRE)) addToSet(&info->portSet, machNotifyPort, false);
  addToSet(&info->portSet, loop->_wakeupPort, false);
  info->link = loop->_modes;
  loop->_modes = info;
  return info;
}

void freeModeInfo(KSRunLoopModeInfo* info) {
  port_set_deallocate(0, info->portSet.set);
  unshare(info->portSet.ports);
  if (info->limitDelegates) unshare(info->limitDelegates);
  KSRelease(info->mode);
  free(info);
}

// Sets _currentMode for one step of a pass and restores it on every exit.
class CurrentMode {
 public:
  CurrentMode(KSRunLoop* loop, KSString* mode) : loop_(loop), saved_(loop->_currentMode) {
    loop->_currentMode = mode->copy();
  }
  ~CurrentMode() {
    KSString* inner = loop_->_currentMode;
    loop_->_currentMode = saved_;
    KSRelease(inner);
  }
  bool outermost() const { return saved_ == nil; }
  CurrentMode(const CurrentMode&) = delete;
  CurrentMode& operator=(const CurrentMode&) = delete;

 private:
  KSRunLoop* loop_;
  KSString* saved_;
};

// A receive buffer given back on every exit.
struct HeldBuffer {
  void* buffer = nullptr;
  ~HeldBuffer() { giveBackBuffer(buffer); }
};

void* acceptInputForModeInfo(KSRunLoop* loop, KSRunLoopModeInfo* info, double time) {
  void* buffer = takeBuffer();
  void* received = KSCheapPortSetAcceptInput(&info->portSet, buffer, time - _KSCurrentTime());
  if (!received) {
    giveBackBuffer(buffer);
    return nullptr;
  }
  if (portOf(received) == loop->_wakeupPort) {
    giveBackBuffer(received);
    return nullptr;
  }
  return received;
}

// Monitors may drop out only in the outermost pass: a nested pass runs
// inside some monitor's or delegate's call, which must not lose its object.
void dispatch(KSRunLoop* loop, void* buffer, bool outermost) {
  id delegate = portOf(buffer)->delegate();
  KSObject* target = ks::rootFace(delegate);
  if (target->respondsToSelector(ks::sel<"handleMachMessage:">())) {
    ks::send<void>(delegate, ks::sel<"handleMachMessage:">(), messageOf(buffer));
  } else if (target->respondsToSelector(ks::sel<"handlePortMessage:">())) {
    struct Held {
      KSPortMessage* message;
      ~Held() { KSRelease(message); }
    } held{KSPortMessage::class_()->alloc()->initWithMachMessage(messageOf(buffer))};
    ks::send<void>(delegate, ks::sel<"handlePortMessage:">(), held.message);
  }
  informMonitors(loop, activityHandled, outermost);
}

uint32_t distinctPorts(const KSRunLoopObjectList* list) {
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < list->count; i++) {
    bool seen = false;
    for (uint32_t j = 0; j < i && !seen; j++) seen = list->elements[j] == list->elements[i];
    if (!seen) distinct++;
  }
  return distinct;
}

// ---- Class side.

id currentRunLoop(Class self, SEL) {
  KSThread* thread = _KSCurrentThread();
  if (id loop = thread->runLoop()) return loop;
  KSRunLoop* loop = ks::asClass<KSRunLoop>(self)->alloc()->init();
  thread->setRunLoop(loop);
  KSRelease(loop);
  return loop;
}

void taskNowMultiThreaded(Class, SEL) {
  if (!modePortsGate) modePortsGate = KSLock::class_()->alloc()->init();
  makeReceiveLocks();
  makeProcessPorts();
}

void taskNowSingleThreaded(Class, SEL) {
  KSRelease(modePortsGate);
  modePortsGate = nil;
}

// ---- Instance side.

id init(KSRunLoop* self, SEL) {
  if (_KSCurrentThread()->runLoop()) {
    KSDeallocateObject(self);
    return nil;
  }
  KSRunLoop* none = nullptr;
  __atomic_compare_exchange_n(&notifyRunLoop, &none, self, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  makeProcessPorts();
  self->_wakeupPort = KSPort::class_()->alloc()->init();
  return self;
}

void dealloc(KSRunLoop* self, SEL _cmd) {
  KSRunLoop* me = self;
  __atomic_compare_exchange_n(&notifyRunLoop, &me, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  freeTimers(self);
  freePerformers(self);
  {
    ks::HeldLock guard(modePortsGate);
    while (KSRunLoopModeInfo* info = self->_modes) {
      self->_modes = info->link;
      freeModeInfo(info);
    }
  }
  KSRelease(self->_wakeupPort);
  KSRelease(self->_callout);
  if (self->_callouts) unshare(self->_callouts);
  ks::sendSuper<void>(&KSRunLoop::_obrt_class, self, _cmd);
}

id currentMode(KSRunLoop* self, SEL) { return self->_currentMode; }

id allModes(KSRunLoop* self, SEL) {
  KSMutableArray* modes = KSMutableArray::class_()->array();
  ks::HeldLock guard(modePortsGate);
  for (KSRunLoopModeInfo* info = self->_modes; info; info = info->link) modes->addObject(info->mode);
  return modes;
}

KSArray* arrayOf(const KSRunLoopObjectList* list) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  if (list)
    for (uint32_t i = 0; i < list->count; i++) array->addObject(list->elements[i]);
  return array;
}

KSString* description(KSRunLoop* self, SEL) {
  KSMutableArray* timers = KSMutableArray::class_()->array();
  if (self->_timers)
    for (uint32_t i = 0; i < self->_timers->count; i++) {
      id element = self->_timers->elements[i];
      timers->addObject(element ? element : ks::str<"()">());
    }
  KSMutableArray* infos = KSMutableArray::class_()->array();
  {
    ks::HeldLock guard(modePortsGate);
    for (KSRunLoopModeInfo* info = self->_modes; info; info = info->link)
      infos->addObject(ks::format("%@ = %@;", info->mode,
                                  info->portSet.ports->count ? ks::rootFace(arrayOf(info->portSet.ports))->description()
                                                             : ks::str<"()">()));
  }
  KSString* modes = ks::format("{%@}", ks::send<KSString*>(infos, ks::sel<"componentsJoinedByString:">(), ks::str<"">()));
  return ks::format("\nRunloop\n(currentMode %@)\n(timers %@)\n(modeInfo %@)\n", self->_currentMode,
                    timers->count() ? ks::rootFace(timers)->description() : ks::str<"()">(), modes);
}

void addRunLoopActivityMonitor(KSRunLoop* self, SEL, id monitor) {
  if (!self->_callout) {
    self->_callout = KSRetain(monitor);
    return;
  }
  if (!self->_callouts) self->_callouts = newList(2);
  append(&self->_callouts, monitor);
}

void dropLimitDelegates(KSRunLoopModeInfo* info) {
  if (!info->limitDelegates) return;
  unshare(info->limitDelegates);
  info->limitDelegates = nullptr;
}

void addPort(KSRunLoop* self, SEL, KSPort* port, KSString* mode) {
  KSRunLoopModeInfo* info = findModeInfo(self, mode, true);
  ks::HeldLock guard(modePortsGate);
  if (indexOf(info->portSet.ports, port) == UINT32_MAX) {
    dropLimitDelegates(info);
    addToSet(&info->portSet, port, false);
  } else {
    append(&info->portSet.ports, port);
  }
}

void removePort(KSRunLoop* self, SEL, KSPort* port, KSString* mode) {
  KSRunLoopModeInfo* info = findModeInfo(self, mode, false);
  if (!info) return;
  ks::HeldLock guard(modePortsGate);
  KSRunLoopObjectList* ports = info->portSet.ports;
  uint32_t last = UINT32_MAX, occurrences = 0;
  for (uint32_t i = 0; i < ports->count; i++)
    if (ports->elements[i] == port) {
      last = i;
      occurrences++;
    }
  if (!occurrences) return;
  if (occurrences == 1) port_set_remove_once(0, info->portSet.set, static_cast<port_name_t>(port->machPort()));
  KSRelease(takeAt(ports, last));
  if (occurrences == 1) dropLimitDelegates(info);
}

id portsForMode(KSRunLoop* self, SEL, KSString* mode) {
  KSRunLoopModeInfo* info = findModeInfo(self, mode, false);
  if (!info) return __KSEmptyArray;
  ks::HeldLock guard(modePortsGate);
  return arrayOf(info->portSet.ports);
}

BOOL containsPort(KSRunLoop* self, SEL, KSPort* port, KSString* mode) {
  KSRunLoopModeInfo* info = findModeInfo(self, mode, false);
  if (!info) return NO;
  ks::HeldLock guard(modePortsGate);
  return indexOf(info->portSet.ports, port) != UINT32_MAX ? YES : NO;
}

// The mode's limit-date delegates, built when missing; shared for the caller.
KSRunLoopObjectList* limitDelegatesFor(KSRunLoopModeInfo* info) {
  ks::HeldLock guard(modePortsGate);
  if (!info->limitDelegates) {
    KSRunLoopObjectList* list = newList(2);
    KSRunLoopObjectList* ports = info->portSet.ports;
    for (uint32_t i = ports->count; i-- > 0;) {
      id delegate = ks::send<id>(ports->elements[i], ks::sel<"delegate">());
      if (delegate && ks::rootFace(delegate)->respondsToSelector(ks::sel<"limitDateForMode:">()) &&
          indexOf(list, delegate) == UINT32_MAX)
        append(&list, delegate);
    }
    info->limitDelegates = list;
  }
  share(info->limitDelegates);
  return info->limitDelegates;
}

id limitDateForMode(KSRunLoop* self, SEL, KSString* mode) {
  KSRunLoopModeInfo* info = findModeInfo(self, mode, false);
  CurrentMode current(self, mode);
  if (self->_performers) doPerformers(self, mode, current.outermost());
  if (self->_callout) informMonitors(self, activityLimitDate, current.outermost());
  if (!info) return nil;
  double timerDate = 0;
  bool haveTimer = false;
  if (self->_timers && self->_timers->count)
    haveTimer = nextTimerInterval(self, &timerDate, mode, info);
  else
    info->timerHintValid = false;
  if (!haveTimer) {
    ks::HeldLock guard(modePortsGate);
    uint32_t own = self == __atomic_load_n(&notifyRunLoop, __ATOMIC_ACQUIRE) ? 2 : 1;
    if (distinctPorts(info->portSet.ports) <= own) return nil;
  }
  KSRunLoopObjectList* delegates = limitDelegatesFor(info);
  struct Unshare {
    KSRunLoopObjectList* list;
    ~Unshare() { unshare(list); }
  } held{delegates};
  bool distant = !haveTimer;
  double limit = timerDate;
  for (uint32_t i = 0; i < delegates->count; i++) {
    KSDate* date = ks::send<KSDate*>(delegates->elements[i], ks::sel<"limitDateForMode:">(), mode);
    if (!date || date == __KSDistantFutureDate) continue;
    double t = date->timeIntervalSinceReferenceDate();
    if (distant || t < limit) {
      limit = t;
      distant = false;
    }
  }
  if (distant) return __KSDistantFutureDate;
  return KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(limit);
}

void acceptInputForMode(KSRunLoop* self, SEL, KSString* mode, KSDate* date) {
  KSRunLoopModeInfo* info = findModeInfo(self, mode, true);
  CurrentMode current(self, mode);
  bool unbounded = date == __KSDistantFutureDate;
  double end = unbounded ? 0 : date->timeIntervalSinceReferenceDate();
  if (info->timerHintValid && (unbounded || info->timerHint < end)) {
    end = info->timerHint;
    unbounded = false;
  }
  HeldBuffer held;
  if (self->_callouts || (self->_callout && ks::send<BOOL>(self->_callout, ks::sel<"_mightPostIdle">()))) {
    held.buffer = acceptInputForModeInfo(self, info, -2147483648.0);
    if (!held.buffer) {
      if (!unbounded && end <= _KSCurrentTime()) return;
      if (informMonitors(self, activityBeforeWait, current.outermost())) return;
    }
  }
  if (!held.buffer) held.buffer = acceptInputForModeInfo(self, info, unbounded ? 4294967295.0 : end);
  if (held.buffer) dispatch(self, held.buffer, current.outermost());
}

BOOL runModeBeforeDate(KSRunLoop* self, SEL, KSString* mode, KSDate* date) {
  ks::AutoreleasePool pool;
  KSDate* limit = self->limitDateForMode(mode);
  if (!limit) return NO;
  // The limit date when the two are equal.
  KSDate* until = date->timeIntervalSinceReferenceDate() < limit->timeIntervalSinceReferenceDate() ? date : limit;
  self->acceptInputForMode_beforeDate(mode, until);
  return YES;
}

void run(KSRunLoop* self, SEL) {
  while (self->runMode_beforeDate(KSDefaultRunLoopMode, ks::as<KSDate>(__KSDistantFutureDate))) {
  }
}

BOOL runModeUntilDate(KSRunLoop* self, SEL, KSString* mode, KSDate* date) {
  KSRetain(date);
  double end = date->timeIntervalSinceReferenceDate();
  BOOL any = NO;
  while (self->runMode_beforeDate(mode, date)) {
    any = YES;
    if (_KSCurrentTime() >= end) break;
  }
  KSRelease(date);
  return any;
}

void runUntilDate(KSRunLoop* self, SEL, KSDate* date) { self->runMode_untilDate(KSDefaultRunLoopMode, date); }

BOOL runBeforeDate(KSRunLoop* self, SEL, KSDate* date) { return self->runMode_beforeDate(KSDefaultRunLoopMode, date); }

void configureAsServer(KSRunLoop* self, SEL) {
  if (self->_winMessagePort) return;
  port_name_t number = 0;
  if (port_msgq_allocate(0, 0xff, &number) != KERN_SUCCESS) {
    ks::log("KSRunLoop couldn't create windows message queue port.");
    return;
  }
  self->_winMessagePort = KSPort::class_()->alloc()->initWithMachPort(static_cast<int>(number));
  self->_winMessagePort->setDelegate(ks::classAsObject(obrt_getClass("_KSWin32MessageQueueDelegate")));
  self->addPort_forMode(self->_winMessagePort, KSDefaultRunLoopMode);
  KSRelease(self->_winMessagePort);
}

void wakeup(KSRunLoop* self, SEL) {
  msg_return_t result = ks::sendEmptyMessage(static_cast<port_t>(self->_wakeupPort->machPort()), wakeupMessageId);
  // A full queue wakes the loop as well as one more message would.
  if (result != SEND_SUCCESS && result != SEND_TIMED_OUT)
    ks::log("error %s waking up run loop %@", mach_error_string(result), self);
}

// The stand-in for the thread's window message queue: its messages are
// taken off, as a window system would dispatch them.
void drainMessageQueue(Class, SEL, msg_header_t*) { _cthread_ui_event_clear(cthread_self()); }

}  // namespace

namespace ks::runloop {

bool isDefaultMode(KSString* mode) {
  return mode == KSDefaultRunLoopMode || (mode && ks::rootFace(mode)->isEqual(KSDefaultRunLoopMode));
}

KSRunLoopModeInfo* findModeInfo(KSRunLoop* loop, KSString* mode, bool create) {
  ks::HeldLock guard(modePortsGate);
  KSRunLoopModeInfo** link = &loop->_modes;
  KSRunLoopModeInfo* found = nullptr;
  for (; *link; link = &(*link)->link)
    if ((*link)->mode == mode) {
      found = *link;
      break;
    }
  if (!found)
    for (link = &loop->_modes; *link; link = &(*link)->link)
      if (ks::rootFace((*link)->mode)->isEqual(mode)) {
        found = *link;
        break;
      }
  if (found) {
    if (found != loop->_modes) {
      *link = found->link;
      found->link = loop->_modes;
      loop->_modes = found;
    }
    return found;
  }
  return create ? newModeInfo(loop, mode) : nullptr;
}

bool informMonitors(KSRunLoop* loop, int activity, bool mayDrop) {
  bool worked = false;
  auto tell = [&](id monitor) {
    BOOL quit = NO;
    if (ks::send<BOOL>(monitor, ks::sel<"monitorRunLoop:mode:activity:quit:">(), loop, loop->_currentMode, activity,
                       &quit))
      worked = true;
    return mayDrop && quit;
  };
  if (id first = loop->_callout) {
    if (tell(first)) {
      loop->_callout = nil;
      ks::send<void>(first, ks::sel<"monitoringDiscontinued">());
      KSRelease(first);
    }
  }
  if (loop->_callouts) {
    for (uint32_t i = loop->_callouts->count; i-- > 0;) {
      // A monitor's call may add monitors (the list may move) but, being
      // inside this pass, never drops one.
      if (!loop->_callouts) break;
      if (i >= loop->_callouts->count) continue;
      id monitor = loop->_callouts->elements[i];
      if (tell(monitor)) {
        takeAt(loop->_callouts, i);
        ks::send<void>(monitor, ks::sel<"monitoringDiscontinued">());
        KSRelease(monitor);
      }
    }
    if (loop->_callouts && loop->_callouts->count == 0) {
      unshare(loop->_callouts);
      loop->_callouts = nullptr;
    }
  }
  return worked;
}

}  // namespace ks::runloop

KS_CLASS_DEFINITION(KSRunLoop, KSObject);
KS_REGISTER_CLASS(KSRunLoop,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<currentMode>("currentMode"),
                      ks::method<allModes>("allModes"),
                      ks::method<description>("description"),
                      ks::method<addRunLoopActivityMonitor>("addRunLoopActivityMonitor:"),
                      ks::method<addPort>("addPort:forMode:"),
                      ks::method<removePort>("removePort:forMode:"),
                      ks::method<portsForMode>("portsForMode:"),
                      ks::method<containsPort>("containsPort:forMode:"),
                      ks::method<limitDateForMode>("limitDateForMode:"),
                      ks::method<acceptInputForMode>("acceptInputForMode:beforeDate:"),
                      ks::method<runModeBeforeDate>("runMode:beforeDate:"),
                      ks::method<run>("run"),
                      ks::method<runUntilDate>("runUntilDate:"),
                      ks::method<runBeforeDate>("runBeforeDate:"),
                      ks::method<runModeUntilDate>("runMode:untilDate:"),
                      ks::method<configureAsServer>("configureAsServer"),
                      ks::method<wakeup>("_wakeup"),
                  },
                  {
                      ks::method<currentRunLoop>("currentRunLoop"),
                      ks::method<taskNowMultiThreaded>("_taskNowMultiThreaded"),
                      ks::method<taskNowSingleThreaded>("_taskNowSingleThreaded"),
                  });

// The delegate class of the window-message port; only its class side is used.
struct KSWin32MessageQueueDelegate : KSObject {
  KS_CLASS_FACE(KSWin32MessageQueueDelegate)
};
KS_CLASS_DEFINITION_NAMED(KSWin32MessageQueueDelegate, "_KSWin32MessageQueueDelegate", KSObject);
KS_REGISTER_CLASS(KSWin32MessageQueueDelegate, {}, {ks::method<drainMessageQueue>("handleMachMessage:")});
