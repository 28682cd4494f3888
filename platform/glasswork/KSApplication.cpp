// The methods of KSApplication: the queue and the fetching of events,
// dispatch, the responder chain's actions, updates, activation and
// termination. The queue and the click counting are the only state other
// threads touch (postEvent:atStart:), under the queue's lock; posting then
// marks the application thread's UI-event descriptor, and the message-queue
// port the application keeps in every mode it fetches in wakes the loop;
// the port's delegate (the application) clears the mark.
#include "platform/glasswork/KSApplication.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWDelegateNotices.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplicationState.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSPanel.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"
#include "services/porthold/cthreads.h"
#include "services/porthold/mach_ports.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSApplicationWillFinishLaunchingNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationDidFinishLaunchingNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationWillBecomeActiveNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationDidBecomeActiveNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationWillResignActiveNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationDidResignActiveNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationWillTerminateNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationWillUpdateNotification);
KS_DEFINE_CONSTANT_STRING(KSApplicationDidUpdateNotification);
KS_DEFINE_CONSTANT_STRING(KSModalPanelRunLoopMode);
KS_DEFINE_CONSTANT_STRING(KSEventTrackingRunLoopMode);

KSApplication* KSApp = nullptr;

namespace {
std::atomic<uint32_t> beeps{0};
}

// On a live display the display's bell rings too.
void KSBeep(void) {
  beeps.fetch_add(1, std::memory_order_relaxed);
  gw::live::beep();
}
uint32_t KSBeepCount(void) { return beeps.load(std::memory_order_relaxed); }
}

namespace gw {

void addWindow(KSApplication* app, KSWindow* window) { app->_state->windows.push_back(window); }

void removeWindow(KSApplication* app, KSWindow* window) {
  if (!app) return;
  auto& w = app->_state->windows;
  w.erase(std::remove(w.begin(), w.end(), window), w.end());
  if (app->_keyWindow == window) app->_keyWindow = nil;
  if (app->_mainWindow == window) app->_mainWindow = nil;
}

std::vector<KSWindow*> orderedWindows(KSApplication* app) {
  std::vector<KSWindow*> visible;
  for (KSWindow* w : app->_state->windows)
    if (w->_visible) visible.push_back(w);
  std::stable_sort(visible.begin(), visible.end(), [](KSWindow* a, KSWindow* b) {
    return a->_level != b->_level ? a->_level > b->_level : a->_orderStamp > b->_orderStamp;
  });
  return visible;
}

void setKeyWindow(KSApplication* app, KSWindow* window) {
  KSWindow* old = app->_keyWindow;
  if (old == window) return;
  app->_keyWindow = window;
  if (old) old->resignKeyWindow();
  if (window) window->becomeKeyWindow();
  if (window) live::windowBecameKey(window);
}

void setMainWindow(KSApplication* app, KSWindow* window) {
  KSWindow* old = app->_mainWindow;
  if (old == window) return;
  app->_mainWindow = window;
  if (old) old->resignMainWindow();
  if (window) window->becomeMainWindow();
}

void setDriver(KSApplication* app, ScriptedDriver* driver) { app->_state->driver = driver; }
ScriptedDriver* driverOf(KSApplication* app) { return app ? app->_state->driver : nullptr; }

}  // namespace gw

namespace {

using gw::ApplicationState;

constexpr double doubleClickTime = 0.5;  // seconds between presses of one multiple click
constexpr float doubleClickSlop = 4;     // points a press may stray from the one before

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

// ---- Life.

id sharedApplication(Class self, SEL) {
  if (!KSApp) {
    KSApp = ks::asClass<KSApplication>(self)->alloc()->init();
  }
  return KSApp;
}

id init(KSApplication* self, SEL _cmd) {
  if (KSApp && KSApp != self) {
    KSRelease(self);
    ks::raise(KSInternalInconsistencyException, "%s: there is one application, and KSApp is it", sel_getName(_cmd));
  }
  self = ks::sendSuper<KSApplication*>(&KSApplication::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  KSApp = self;
  self->_state = new ApplicationState;
  self->_state->thread = cthread_self();
  port_name_t number = 0;
  if (port_msgq_allocate(0, 0xff, &number) != KERN_SUCCESS)
    ks::raise(KSInternalInconsistencyException, "%s: no message-queue port for the events", sel_getName(_cmd));
  self->_eventPort = KSPort::class_()->alloc()->initWithMachPort(static_cast<int>(number));
  self->_eventPort->setDelegate(self);
  gw::openBackendOfDefaults();
  return self;
}

// The event port's message: the mark of the UI-event descriptor is taken.
void handleMachMessage(KSApplication*, SEL, void*) { _cthread_ui_event_clear(cthread_self()); }

// ---- The delegate.

id delegate(KSApplication* self, SEL) { return self->_delegate; }

void setDelegate(KSApplication* self, SEL, id delegate) {
  static const gw::DelegateNotice notices[] = {
      {KSApplicationWillFinishLaunchingNotification, ks::sel<"applicationWillFinishLaunching:">()},
      {KSApplicationDidFinishLaunchingNotification, ks::sel<"applicationDidFinishLaunching:">()},
      {KSApplicationWillBecomeActiveNotification, ks::sel<"applicationWillBecomeActive:">()},
      {KSApplicationDidBecomeActiveNotification, ks::sel<"applicationDidBecomeActive:">()},
      {KSApplicationWillResignActiveNotification, ks::sel<"applicationWillResignActive:">()},
      {KSApplicationDidResignActiveNotification, ks::sel<"applicationDidResignActive:">()},
      {KSApplicationWillTerminateNotification, ks::sel<"applicationWillTerminate:">()},
      {KSApplicationWillUpdateNotification, ks::sel<"applicationWillUpdate:">()},
      {KSApplicationDidUpdateNotification, ks::sel<"applicationDidUpdate:">()},
  };
  gw::observeAsDelegate(self, self->_delegate, delegate, notices);
  self->_delegate = delegate;
}

// ---- Launching, activation, running, termination.

void post(KSApplication* self, KSString* name) { center()->postNotificationName_object(name, self); }

void finishLaunching(KSApplication* self, SEL) {
  if (self->_launched) return;
  self->_launched = YES;
  post(self, KSApplicationWillFinishLaunchingNotification);
  self->activateIgnoringOtherApps(YES);
  post(self, KSApplicationDidFinishLaunchingNotification);
}

void activate(KSApplication* self, SEL, BOOL) {
  if (self->_active) return;
  post(self, KSApplicationWillBecomeActiveNotification);
  self->_active = YES;
  post(self, KSApplicationDidBecomeActiveNotification);
}

void deactivate(KSApplication* self, SEL) {
  if (!self->_active) return;
  post(self, KSApplicationWillResignActiveNotification);
  self->_active = NO;
  post(self, KSApplicationDidResignActiveNotification);
}

BOOL isActive(KSApplication* self, SEL) { return self->_active; }
BOOL isRunning(KSApplication* self, SEL) { return self->_running; }

void run(KSApplication* self, SEL) {
  self->finishLaunching();
  self->_running = YES;
  self->_state->stopRequested = false;
  struct Stopped {
    KSApplication* app;
    ~Stopped() { app->_running = NO; }
  } stopped{self};
  while (!self->_state->stopRequested) {
    ks::AutoreleasePool pool;
    KSEvent* event = self->nextEventMatchingMask_untilDate_inMode_dequeue(
        KSAnyEventMask, KSDate::class_()->distantFuture(), KSDefaultRunLoopMode, YES);
    if (event) self->sendEvent(event);
    self->updateWindows();
  }
  (void)stopped;
}

void stop(KSApplication* self, SEL, id) {
  self->_state->stopRequested = true;
  KSRunLoop::class_()->currentRunLoop()->_wakeup();
}

void terminate(KSApplication* self, SEL, id sender) {
  SEL should = ks::sel<"applicationShouldTerminate:">();
  if (self->_delegate && ks::rootFace(self->_delegate)->respondsToSelector(should) &&
      !ks::send<BOOL>(self->_delegate, should, self))
    return;
  post(self, KSApplicationWillTerminateNotification);
  self->stop(sender);
}

// ---- The queue.

void enqueue(KSApplication* self, KSEvent* event, bool atStart) {
  ApplicationState* s = self->_state;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    int type = event->_type;
    if ((type == KSLeftMouseDown || type == KSRightMouseDown) && event->_clickCount == 0) {
      // A press soon after one of the same button nearby counts on.
      bool again = type == s->lastPressType && event->_windowNumber == s->lastPressWindow &&
                   event->_timestamp - s->lastPressTime <= doubleClickTime &&
                   event->_timestamp >= s->lastPressTime &&
                   std::fabs(event->_location.x - s->lastPressPoint.x) <= doubleClickSlop &&
                   std::fabs(event->_location.y - s->lastPressPoint.y) <= doubleClickSlop;
      event->_clickCount = again ? s->lastClickCount + 1 : 1;
      s->lastPressType = type;
      s->lastPressWindow = event->_windowNumber;
      s->lastPressTime = event->_timestamp;
      s->lastPressPoint = event->_location;
      s->lastClickCount = event->_clickCount;
    }
    if (type == KSPeriodic) s->periodicQueued = true;
    event->retain();
    if (atStart)
      s->queue.push_front(event);
    else
      s->queue.push_back(event);
  }
  _cthread_ui_event_post(s->thread);
}

void postEvent(KSApplication* self, SEL _cmd, KSEvent* event, BOOL atStart) {
  if (!event) ks::raise(KSInvalidArgumentException, "%s: nil event", sel_getName(_cmd));
  enqueue(self, event, atStart);
}

// The first queued event of mask, taken off with dequeue; retained.
KSEvent* take(ApplicationState* s, uint32_t mask, bool dequeue) {
  std::lock_guard<std::mutex> hold(s->lock);
  for (auto it = s->queue.begin(); it != s->queue.end(); ++it) {
    KSEvent* e = *it;
    if (!(mask & KSEventMaskFromType(e->_type))) continue;
    if (dequeue) {
      s->queue.erase(it);
      if (e->_type == KSPeriodic) s->periodicQueued = false;
      return e;
    }
    return e->retain();
  }
  return nil;
}

void discard(KSApplication* self, SEL, uint32_t mask, KSEvent* before) {
  ApplicationState* s = self->_state;
  std::vector<KSEvent*> dropped;
  {
    std::lock_guard<std::mutex> hold(s->lock);
    for (auto it = s->queue.begin(); it != s->queue.end();) {
      KSEvent* e = *it;
      if ((mask & KSEventMaskFromType(e->_type)) && (!before || e->_timestamp < before->_timestamp)) {
        if (e->_type == KSPeriodic) s->periodicQueued = false;
        dropped.push_back(e);
        it = s->queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (KSEvent* e : dropped) KSRelease(e);
}

// The window a wait is for: the modal window, else the key window.
KSWindow* windowOfWait(KSApplication* self) {
  if (!self->_state->sessions.empty()) return self->_state->sessions.back()->window;
  return self->_keyWindow;
}

// A stop asked for while fetching: the session's, or the main loop's.
bool interrupted(KSApplication* self, KSModalSessionRecord* session) {
  if (session) return session->stopped;
  return self->_state->stopRequested && self->_running;
}

id nextEvent(KSApplication* self, SEL _cmd, uint32_t mask, KSDate* date, KSString* mode, BOOL dequeue) {
  ApplicationState* s = self->_state;
  // Posts wake the application's thread alone: a wait elsewhere would
  // never end.
  if (cthread_self() != s->thread)
    ks::raise(KSInternalInconsistencyException, "%s: events are fetched on the application's thread only",
              sel_getName(_cmd));
  if (!mode) mode = KSDefaultRunLoopMode;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  if (!loop->containsPort_forMode(self->_eventPort, mode)) loop->addPort_forMode(self->_eventPort, mode);
  double end = date ? date->timeIntervalSinceReferenceDate() : -HUGE_VAL;
  double boundEnd = HUGE_VAL;
  KSModalSessionRecord* session = s->sessions.empty() ? nullptr : s->sessions.back();
  KSDate* past = KSDate::class_()->distantPast();
  KSEvent* found = nil;
  for (;;) {
    ks::AutoreleasePool pool;
    // One pass first: performs, due timers and ready sources run between
    // events, even when an event is waiting.
    loop->runMode_beforeDate(mode, past);
    if ((found = take(s, mask, dequeue))) break;
    // With nothing to take, what was drawn goes to the live display (and
    // the events its connection read meanwhile come in).
    gw::live::flush();
    if ((found = take(s, mask, dequeue))) break;
    if (interrupted(self, session)) break;
    gw::ScriptedDriver* driver = s->driver;
    if (driver && driver->handOut(self, mode)) continue;
    double now = _KSCurrentTime();
    if (now >= end) break;
    double until = end;
    if (driver) {
      if (boundEnd == HUGE_VAL) boundEnd = now + driver->waitBound();
      if (now >= boundEnd) driver->unanswered(mode, windowOfWait(self));
      until = std::fmin(until, boundEnd);
    }
    loop->runMode_beforeDate(mode, until == HUGE_VAL ? KSDate::class_()->distantFuture()
                                                     : KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(until));
    if (interrupted(self, session)) break;
  }
  if (!found) return nil;
  if (dequeue) {
    KSEvent* old = self->_currentEvent;
    self->_currentEvent = found->retain();
    KSRelease(old);
  }
  return found->autorelease();
}

id currentEvent(KSApplication* self, SEL) { return self->_currentEvent; }

// ---- Periodic events.

void postPeriodic(KSApplication* self, SEL, id) {
  {
    std::lock_guard<std::mutex> hold(self->_state->lock);
    if (self->_state->periodicQueued) return;
  }
  KSEvent* e = KSEvent::class_()->otherEventWithType_location_modifierFlags_timestamp_windowNumber_subtype_data1_data2(
      KSPeriodic, KSMakePoint(0, 0), 0, _KSCurrentTime(), 0, 0, 0, 0);
  enqueue(self, e, false);
}

void scheduleInEventModes(KSTimer* timer) {
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  for (KSString* mode : {KSDefaultRunLoopMode, KSModalPanelRunLoopMode, KSEventTrackingRunLoopMode})
    loop->addTimer_forMode(timer, mode);
}

void startPeriodicRepeats(KSApplication* self, SEL, id) {
  self->_state->periodicDelay = nil;
  postPeriodic(self, nullptr, nil);
  KSTimer* timer = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      self->_state->period, self, ks::sel<"_postPeriodicEvent:">(), nil, YES);
  self->_state->periodic = timer->retain();
  scheduleInEventModes(timer);
}

void startPeriodic(KSApplication* self, SEL _cmd, double delay, double period) {
  ApplicationState* s = self->_state;
  if (s->periodic || s->periodicDelay)
    ks::raise(KSInternalInconsistencyException, "%s: periodic events are already started", sel_getName(_cmd));
  if (!(period > 0)) ks::raise(KSInvalidArgumentException, "%s: period %g is not positive", sel_getName(_cmd), period);
  s->period = period;
  KSTimer* first = KSTimer::class_()->timerWithTimeInterval_target_selector_userInfo_repeats(
      delay > 0 ? delay : 0.0001, self, ks::sel<"_startPeriodicRepeats:">(), nil, NO);
  s->periodicDelay = first;
  scheduleInEventModes(first);
}

void stopPeriodic(KSApplication* self, SEL) {
  ApplicationState* s = self->_state;
  if (s->periodicDelay) s->periodicDelay->invalidate();
  s->periodicDelay = nil;
  if (KSTimer* t = s->periodic) {
    t->invalidate();
    KSRelease(t);
  }
  s->periodic = nil;
}

// ---- Dispatch.

void sendEvent(KSApplication* self, SEL, KSEvent* event) {
  if (!event) return;
  // Kept alive for the dispatch even when a nested fetch takes its place.
  event->retain()->autorelease();
  KSEvent* old = self->_currentEvent;
  self->_currentEvent = event->retain();
  KSRelease(old);
  KS_DURING
    switch (event->type()) {
      case KSKeyDown:
      case KSKeyUp:
      case KSFlagsChanged:
        if (KSWindow* key = self->_keyWindow)
          key->sendEvent(event);
        else if (event->type() == KSKeyDown)
          KSBeep();
        break;
      case KSPeriodic:
      case KSApplicationDefined:
      case KSSystemDefined:
      case KSKitDefined:
        break;
      default:
        if (KSWindow* window = event->window()) window->sendEvent(event);
        break;
    }
  KS_HANDLER
    self->reportException(localException);
  KS_ENDHANDLER
}

void reportException(KSApplication*, SEL, KSException* exception) {
  ks::log("Exception raised while sending an event: %@: %@", exception ? exception->name() : nil,
          exception ? exception->reason() : nil);
}

// ---- Actions.

bool answers(id object, SEL action) { return object && ks::rootFace(object)->respondsToSelector(action); }

id chainTarget(KSWindow* window, SEL action) {
  for (KSResponder* r = window->_firstResponder; r; r = r->nextResponder())
    if (answers(r, action)) return r;
  if (answers(window, action)) return window;
  if (answers(window->_delegate, action)) return window->_delegate;
  return nil;
}

id targetForAction(KSApplication* self, SEL, SEL action) {
  if (!action) return nil;
  if (self->_keyWindow)
    if (id t = chainTarget(self->_keyWindow, action)) return t;
  if (self->_mainWindow && self->_mainWindow != self->_keyWindow)
    if (id t = chainTarget(self->_mainWindow, action)) return t;
  if (answers(self, action)) return self;
  if (answers(self->_delegate, action)) return self->_delegate;
  return nil;
}

BOOL sendAction(KSApplication* self, SEL, SEL action, id target, id sender) {
  if (!action) return NO;
  if (!target) target = self->targetForAction(action);
  if (!answers(target, action)) return NO;
  ks::send<void>(target, action, sender);
  return YES;
}

// ---- Windows.

void updateWindows(KSApplication* self, SEL) {
  post(self, KSApplicationWillUpdateNotification);
  std::vector<KSWindow*> windows = self->_state->windows;
  for (KSWindow* w : windows)
    if (w->_visible) w->update();
  post(self, KSApplicationDidUpdateNotification);
}

id windows(KSApplication* self, SEL) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  for (KSWindow* w : self->_state->windows) all->addObject(w);
  return all;
}

id windowWithNumber(KSApplication* self, SEL, int number) {
  for (KSWindow* w : self->_state->windows)
    if (w->_windowNumber == number) return w;
  return nil;
}

id keyWindow(KSApplication* self, SEL) { return self->_keyWindow; }
id mainWindow(KSApplication* self, SEL) { return self->_mainWindow; }
void preventWindowOrdering(KSApplication* self, SEL) { self->_preventOrdering = YES; }

}  // namespace

KS_CLASS_DEFINITION(KSApplication, KSResponder);
KS_REGISTER_CLASS(KSApplication,
                  {
                      ks::method<init>("init"),
                      ks::method<handleMachMessage>("handleMachMessage:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<finishLaunching>("finishLaunching"),
                      ks::method<activate>("activateIgnoringOtherApps:"),
                      ks::method<deactivate>("deactivate"),
                      ks::method<isActive>("isActive"),
                      ks::method<isRunning>("isRunning"),
                      ks::method<run>("run"),
                      ks::method<stop>("stop:"),
                      ks::method<terminate>("terminate:"),
                      ks::method<postEvent>("postEvent:atStart:"),
                      ks::method<discard>("discardEventsMatchingMask:beforeEvent:"),
                      ks::method<nextEvent>("nextEventMatchingMask:untilDate:inMode:dequeue:"),
                      ks::method<currentEvent>("currentEvent"),
                      ks::method<postPeriodic>("_postPeriodicEvent:"),
                      ks::method<startPeriodicRepeats>("_startPeriodicRepeats:"),
                      ks::method<startPeriodic>("startPeriodicEventsAfterDelay:withPeriod:"),
                      ks::method<stopPeriodic>("stopPeriodicEvents"),
                      ks::method<sendEvent>("sendEvent:"),
                      ks::method<reportException>("reportException:"),
                      ks::method<targetForAction>("targetForAction:"),
                      ks::method<sendAction>("sendAction:to:from:"),
                      ks::method<updateWindows>("updateWindows"),
                      ks::method<windows>("windows"),
                      ks::method<windowWithNumber>("windowWithWindowNumber:"),
                      ks::method<keyWindow>("keyWindow"),
                      ks::method<mainWindow>("mainWindow"),
                      ks::method<preventWindowOrdering>("preventWindowOrdering"),
                  },
                  {ks::method<sharedApplication>("sharedApplication")});
