// KSApplication, the one application object (KSApp) and its event loop on
// the run loop. Events wait in the application's queue; fetching one runs
// the current run loop in the mode asked for, so timers, delayed performs
// and the run loop's other sources run between events. Any thread may post
// an event: the queue is locked, and the poster marks the application
// thread's UI-event descriptor, which wakes the loop through the
// application's message-queue port. Everything else is for the thread
// that made the application.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/glasswork/KSResponder.h"

struct KSArray;
struct KSDate;
struct KSEvent;
struct KSException;
struct KSMenu;
struct KSPort;
struct KSWindow;

namespace gw {
struct ApplicationState;
class ScriptedDriver;
}  // namespace gw

extern "C" {
extern KSString* const KSApplicationWillFinishLaunchingNotification;
extern KSString* const KSApplicationDidFinishLaunchingNotification;
extern KSString* const KSApplicationWillBecomeActiveNotification;
extern KSString* const KSApplicationDidBecomeActiveNotification;
extern KSString* const KSApplicationWillResignActiveNotification;
extern KSString* const KSApplicationDidResignActiveNotification;
extern KSString* const KSApplicationWillTerminateNotification;
extern KSString* const KSApplicationWillUpdateNotification;
extern KSString* const KSApplicationDidUpdateNotification;
extern KSString* const KSModalPanelRunLoopMode;
extern KSString* const KSEventTrackingRunLoopMode;

struct KSApplication;
// The application object, made by sharedApplication.
extern KSApplication* KSApp;

// The beep of the kit: the machine has no speaker, so it counts.
void KSBeep(void);
// The beeps rung in this process.
uint32_t KSBeepCount(void);
}

// Codes a modal run ends with (stopModalWithCode: gives any other).
enum : int {
  KSRunStoppedResponse = -1000,
  KSRunAbortedResponse = -1001,
  KSRunContinuesResponse = -1002,
};

// A modal session of beginModalSessionForWindow:, opaque.
using KSModalSession = void*;

struct KSApplication : KSResponder {
  template <class Self>
  struct Meta : KSResponder::Meta<Self> {
    // KSApp, made (an instance of the receiver) on first use.
    Self* sharedApplication() { return ks::send<Self*>(this, ks::sel<"sharedApplication">()); }
  };
  KS_CLASS_FACE(KSApplication)

  id _delegate;  // not retained
  KSEvent* _currentEvent;
  KSWindow* _keyWindow;   // not retained
  KSWindow* _mainWindow;  // not retained
  KSPort* _eventPort;
  gw::ApplicationState* _state;
  BOOL _running;
  BOOL _active;
  BOOL _launched;
  BOOL _preventOrdering;

  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // The delegate also observes the application's notifications it answers
  // (applicationDidFinishLaunching: ...).
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }

  void finishLaunching() { ks::send<void>(this, ks::sel<"finishLaunching">()); }
  // Fetches and sends events until stop: or terminate:, updating the
  // windows after each.
  void run() { ks::send<void>(this, ks::sel<"run">()); }
  void stop(id sender) { ks::send<void>(this, ks::sel<"stop:">(), sender); }
  // Asks the delegate's applicationShouldTerminate:, then posts
  // KSApplicationWillTerminateNotification and ends run (the process goes
  // on: its owner decides when to exit).
  void terminate(id sender) { ks::send<void>(this, ks::sel<"terminate:">(), sender); }
  BOOL isRunning() { return ks::send<BOOL>(this, ks::sel<"isRunning">()); }
  void activateIgnoringOtherApps(BOOL flag) { ks::send<void>(this, ks::sel<"activateIgnoringOtherApps:">(), flag); }
  void deactivate() { ks::send<void>(this, ks::sel<"deactivate">()); }
  BOOL isActive() { return ks::send<BOOL>(this, ks::sel<"isActive">()); }

  // Dispatches an event; a raise goes to reportException: and is dropped.
  void sendEvent(KSEvent* event) { ks::send<void>(this, ks::sel<"sendEvent:">(), event); }
  // Logs the exception.
  void reportException(KSException* exception) {
    ks::send<void>(this, ks::sel<"reportException:">(), exception);
  }
  KSEvent* currentEvent() { return ks::send<KSEvent*>(this, ks::sel<"currentEvent">()); }
  // The first queued event matching mask, waiting until date (nil: not at
  // all) while the run loop runs in mode; nil when none came in time.
  KSEvent* nextEventMatchingMask_untilDate_inMode_dequeue(uint32_t mask, KSDate* date, KSString* mode,
                                                          BOOL dequeue) {
    return ks::send<KSEvent*>(this, ks::sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(), mask, date, mode,
                              dequeue);
  }
  // Queues the event (at the front with atStart); any thread.
  void postEvent_atStart(KSEvent* event, BOOL atStart) {
    ks::send<void>(this, ks::sel<"postEvent:atStart:">(), event, atStart);
  }
  // Drops the queued events matching mask (all of them, or those older
  // than event).
  void discardEventsMatchingMask_beforeEvent(uint32_t mask, KSEvent* event) {
    ks::send<void>(this, ks::sel<"discardEventsMatchingMask:beforeEvent:">(), mask, event);
  }
  // Posts periodic events (type 16), at most one queued at a time; starting
  // twice raises KSInternalInconsistencyException.
  void startPeriodicEventsAfterDelay_withPeriod(double delay, double period) {
    ks::send<void>(this, ks::sel<"startPeriodicEventsAfterDelay:withPeriod:">(), delay, period);
  }
  void stopPeriodicEvents() { ks::send<void>(this, ks::sel<"stopPeriodicEvents">()); }

  // Actions along the responder chain: the key window's first responder up
  // to the key window and its delegate, the same from the main window, then
  // the application and its delegate.
  BOOL sendAction_to_from(SEL action, id target, id sender) {
    return ks::send<BOOL>(this, ks::sel<"sendAction:to:from:">(), action, target, sender);
  }
  id targetForAction(SEL action) { return ks::send<id>(this, ks::sel<"targetForAction:">(), action); }

  // The menu whose key equivalents a Command key-down reaches after the
  // key window's views (KSMenu.cpp); retained.
  KSMenu* mainMenu() { return ks::send<KSMenu*>(this, ks::sel<"mainMenu">()); }
  void setMainMenu(KSMenu* menu) { ks::send<void>(this, ks::sel<"setMainMenu:">(), menu); }

  // Posts KSApplicationWillUpdateNotification, updates every visible
  // window (KSWindowDidUpdateNotification), posts the did-update notice.
  void updateWindows() { ks::send<void>(this, ks::sel<"updateWindows">()); }
  KSArray* windows() { return ks::send<KSArray*>(this, ks::sel<"windows">()); }
  KSWindow* windowWithWindowNumber(int number) {
    return ks::send<KSWindow*>(this, ks::sel<"windowWithWindowNumber:">(), number);
  }
  KSWindow* keyWindow() { return ks::send<KSWindow*>(this, ks::sel<"keyWindow">()); }
  KSWindow* mainWindow() { return ks::send<KSWindow*>(this, ks::sel<"mainWindow">()); }
  // Keeps the window of the event being sent from coming to the front.
  void preventWindowOrdering() { ks::send<void>(this, ks::sel<"preventWindowOrdering">()); }

  // Modal runs, in KSModalPanelRunLoopMode. A window already in a modal
  // run raises KSInvalidArgumentException.
  int runModalForWindow(KSWindow* window) { return ks::send<int>(this, ks::sel<"runModalForWindow:">(), window); }
  void stopModal() { ks::send<void>(this, ks::sel<"stopModal">()); }
  void stopModalWithCode(int code) { ks::send<void>(this, ks::sel<"stopModalWithCode:">(), code); }
  void abortModal() { ks::send<void>(this, ks::sel<"abortModal">()); }
  KSModalSession beginModalSessionForWindow(KSWindow* window) {
    return ks::send<KSModalSession>(this, ks::sel<"beginModalSessionForWindow:">(), window);
  }
  // Sends the events queued now; answers KSRunContinuesResponse while the
  // session runs, else the code it was stopped with.
  int runModalSession(KSModalSession session) {
    return ks::send<int>(this, ks::sel<"runModalSession:">(), session);
  }
  void endModalSession(KSModalSession session) { ks::send<void>(this, ks::sel<"endModalSession:">(), session); }
  KSWindow* modalWindow() { return ks::send<KSWindow*>(this, ks::sel<"modalWindow">()); }
};

namespace gw {

// Kit-internal bookkeeping of windows (KSWindow.cpp).
void addWindow(KSApplication* app, KSWindow* window);
void removeWindow(KSApplication* app, KSWindow* window);
// The visible windows, front first.
std::vector<KSWindow*> orderedWindows(KSApplication* app);
void setKeyWindow(KSApplication* app, KSWindow* window);
void setMainWindow(KSApplication* app, KSWindow* window);
// The scripted driver that answers the application's waits, or null.
void setDriver(KSApplication* app, ScriptedDriver* driver);
ScriptedDriver* driverOf(KSApplication* app);

}  // namespace gw
