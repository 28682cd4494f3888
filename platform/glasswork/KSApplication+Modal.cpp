// Modal runs of KSApplication. Sessions nest, innermost last; a stop ends
// the innermost. During a run, presses in other windows are dropped with a
// beep, except in panels that work when modal; everything else is sent as
// usual. A run ends its session however it is left, a raise included.
#include <algorithm>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSApplicationState.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSPanel.h"
#include "platform/glasswork/KSWindow.h"

namespace {

// The window that was key when the session began takes the keys again.
void finish(KSApplication* self, KSModalSessionRecord* session) {
  KSWindow* before = session->keyBefore;
  delete session;
  for (KSWindow* w : self->_state->windows)
    if (w == before && w->isVisible()) {
      w->makeKeyWindow();
      return;
    }
}

KSModalSession begin(KSApplication* self, SEL _cmd, KSWindow* window) {
  if (!window) ks::raise(KSInvalidArgumentException, "%s: nil window", sel_getName(_cmd));
  for (KSModalSessionRecord* s : self->_state->sessions)
    if (s->window == window)
      ks::raise(KSInvalidArgumentException, "%s: %@ is already in a modal run", sel_getName(_cmd), window);
  auto* session = new KSModalSessionRecord{window, self->_keyWindow};
  self->_state->sessions.push_back(session);
  window->makeKeyAndOrderFront(nil);
  return session;
}

KSModalSessionRecord* recordOf(KSModalSession session) { return static_cast<KSModalSessionRecord*>(session); }

void end(KSApplication* self, SEL _cmd, KSModalSession opaque) {
  KSModalSessionRecord* session = recordOf(opaque);
  auto& sessions = self->_state->sessions;
  auto it = std::find(sessions.begin(), sessions.end(), session);
  if (it == sessions.end()) ks::raise(KSInvalidArgumentException, "%s: no such modal session", sel_getName(_cmd));
  sessions.erase(it);
  finish(self, session);
}

bool takesEventsInModalRun(KSWindow* window, KSModalSessionRecord* session) {
  if (window == session->window) return true;
  KSPanel* panel = ks::asIfInstance<KSPanel>(window);
  return panel && panel->_worksWhenModal;
}

void sendModal(KSApplication* self, KSEvent* event, KSModalSessionRecord* session) {
  int type = event->type();
  bool mouse = type == KSLeftMouseDown || type == KSLeftMouseUp || type == KSRightMouseDown ||
               type == KSRightMouseUp || type == KSLeftMouseDragged || type == KSRightMouseDragged;
  if (mouse && !takesEventsInModalRun(event->window(), session)) {
    if (type == KSLeftMouseDown || type == KSRightMouseDown) KSBeep();
    return;
  }
  self->sendEvent(event);
}

int runSession(KSApplication* self, SEL _cmd, KSModalSession opaque) {
  KSModalSessionRecord* session = recordOf(opaque);
  auto& sessions = self->_state->sessions;
  if (sessions.empty() || sessions.back() != session)
    ks::raise(KSInvalidArgumentException, "%s: not the innermost modal session", sel_getName(_cmd));
  while (!session->stopped) {
    ks::AutoreleasePool pool;
    KSEvent* event =
        self->nextEventMatchingMask_untilDate_inMode_dequeue(KSAnyEventMask, nil, KSModalPanelRunLoopMode, YES);
    if (!event) break;
    sendModal(self, event, session);
  }
  self->updateWindows();
  return session->stopped ? session->code : KSRunContinuesResponse;
}

int runModal(KSApplication* self, SEL, KSWindow* window) {
  KSModalSessionRecord* session = recordOf(self->beginModalSessionForWindow(window));
  struct End {
    KSApplication* app;
    KSModalSessionRecord* session;
    ~End() {
      auto& s = app->_state->sessions;
      auto it = std::find(s.begin(), s.end(), session);
      if (it != s.end()) {
        s.erase(it);
        finish(app, session);
      }
    }
  } ending{self, session};
  self->updateWindows();
  KSDate* future = KSDate::class_()->distantFuture();
  while (!session->stopped) {
    ks::AutoreleasePool pool;
    KSEvent* event =
        self->nextEventMatchingMask_untilDate_inMode_dequeue(KSAnyEventMask, future, KSModalPanelRunLoopMode, YES);
    if (event) sendModal(self, event, session);
    if (!session->stopped) self->updateWindows();
  }
  return session->code;
}

void stopWithCode(KSApplication* self, SEL, int code) {
  auto& sessions = self->_state->sessions;
  if (sessions.empty()) return;
  // The innermost session that still runs.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
    if (!(*it)->stopped) {
      (*it)->stopped = true;
      (*it)->code = code;
      break;
    }
  KSRunLoop::class_()->currentRunLoop()->_wakeup();
}

void stopModal(KSApplication* self, SEL) { self->stopModalWithCode(KSRunStoppedResponse); }
void abortModal(KSApplication* self, SEL) { self->stopModalWithCode(KSRunAbortedResponse); }

id modalWindow(KSApplication* self, SEL) {
  return self->_state->sessions.empty() ? nil : self->_state->sessions.back()->window;
}

}  // namespace

KS_REGISTER_CATEGORY(KSApplication, ModalRuns,
                     {
                         ks::method<begin>("beginModalSessionForWindow:"),
                         ks::method<end>("endModalSession:"),
                         ks::method<runSession>("runModalSession:"),
                         ks::method<runModal>("runModalForWindow:"),
                         ks::method<stopWithCode>("stopModalWithCode:"),
                         ks::method<stopModal>("stopModal"),
                         ks::method<abortModal>("abortModal"),
                         ks::method<modalWindow>("modalWindow"),
                     });
