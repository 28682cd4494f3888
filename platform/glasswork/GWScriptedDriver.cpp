// The scripted driver. Steps wait in order; handOut resolves the first one
// against the windows and views as they stand when the application asks,
// queues its events with the time stamps of that moment (a double click's
// two presses share it), and drops it. A missing window or view raises
// KSScriptedDriverException naming it.
#include "platform/glasswork/GWScriptedDriver.h"

#include <cstdio>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSSavePanel.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSScriptedDriverException);
}

namespace gw {

namespace {

std::string describe(const ViewPath& path) {
  std::string text;
  for (const ViewKey& k : path) {
    text += "/";
    switch (k.kind) {
      case ViewKey::byClass: text += k.text; break;
      case ViewKey::byTag: text += "tag=" + std::to_string(k.number); break;
      case ViewKey::byTitle: text += "title=" + k.text; break;
      case ViewKey::byIndex: text += "[" + std::to_string(k.number) + "]"; break;
    }
  }
  return text.empty() ? "/" : text;
}

bool matches(KSView* view, const ViewKey& key, int index) {
  switch (key.kind) {
    case ViewKey::byClass: return key.text == class_getName(view->isa);
    case ViewKey::byTag: return view->tag() == key.number;
    case ViewKey::byIndex: return index == key.number;
    case ViewKey::byTitle:
      if (!view->respondsToSelector(ks::sel<"title">())) return false;
      if (KSString* title = ks::send<KSString*>(view, ks::sel<"title">())) return key.text == title->UTF8String();
      return false;
  }
  return false;
}

}  // namespace

ScriptedDriver::ScriptedDriver(KSApplication* app) : app_(app) { setDriver(app, this); }

ScriptedDriver::~ScriptedDriver() {
  if (driverOf(app_) == this) setDriver(app_, nullptr);
}

ScriptedDriver& ScriptedDriver::click(const std::string& window, ViewPath path, const KSPoint* at,
                                      uint32_t modifiers) {
  Step s;
  s.kind = Step::press;
  s.window = window;
  s.path = std::move(path);
  if (at) s.hasPoint = true, s.at = *at;
  s.modifiers = modifiers;
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDriver& ScriptedDriver::doubleClick(const std::string& window, ViewPath path, const KSPoint* at,
                                            uint32_t modifiers) {
  click(window, std::move(path), at, modifiers);
  steps_.back().clicks = 2;
  return *this;
}

ScriptedDriver& ScriptedDriver::drag(const std::string& window, ViewPath path, KSPoint from, KSPoint to, int steps,
                                     uint32_t modifiers) {
  Step s;
  s.kind = Step::drag;
  s.window = window;
  s.path = std::move(path);
  s.hasPoint = true;
  s.at = from;
  s.to = to;
  s.steps = steps < 1 ? 1 : steps;
  s.modifiers = modifiers;
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDriver& ScriptedDriver::key(const std::string& window, const std::string& characters, uint16_t keyCode,
                                    uint32_t modifiers) {
  Step s;
  s.kind = Step::key;
  s.window = window;
  s.characters = characters;
  s.keyCode = keyCode;
  s.modifiers = modifiers;
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDriver& ScriptedDriver::text(const std::string& window, const std::string& characters) {
  for (char c : characters) key(window, std::string(1, c));
  return *this;
}

ScriptedDriver& ScriptedDriver::tick(double seconds) {
  Step s;
  s.kind = Step::tick;
  s.seconds = seconds;
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDriver& ScriptedDriver::answerAlert(const std::string& button) {
  Step s;
  s.kind = Step::answer;
  s.path = {ViewKey::withTitle(button.c_str())};
  s.characters = button;
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDriver& ScriptedDriver::answerPanel(const std::vector<std::string>& paths) {
  Step s;
  s.kind = Step::panel;
  s.paths = paths;
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDriver& ScriptedDriver::cancelPanel() {
  Step s;
  s.kind = Step::panel;
  s.cancel = true;
  steps_.push_back(std::move(s));
  return *this;
}

void ScriptedDriver::panelShown(const Panel& panel) {
  panels_.push_back(panel);
  // The steps may answer it, or work its views as a person does; on a live
  // display a person may answer it (the wait bound still holds).
  if (!steps_.empty() || liveDisplayIsOpen()) return;
  ks::raise(KSScriptedDriverException, "a panel the script does not expect: title \"%s\", directory \"%s\"",
            panel.title.c_str(), panel.directory.c_str());
}

void ScriptedDriver::alertShown(const Alert& alert) {
  alerts_.push_back(alert);
  if (!steps_.empty() && steps_.front().kind == Step::answer) return;
  std::string buttons;
  for (const std::string& b : alert.buttons) buttons += (buttons.empty() ? "\"" : ", \"") + b + "\"";
  ks::raise(KSScriptedDriverException, "an alert the script does not expect: title \"%s\", message \"%s\", buttons %s",
            alert.title.c_str(), alert.message.c_str(), buttons.c_str());
}

KSWindow* ScriptedDriver::windowNamed(const std::string& title) {
  KSArray* windows = app_->windows();
  for (uint32_t i = 0, n = windows->count(); i < n; i++) {
    KSWindow* w = ks::as<KSWindow>(windows->objectAtIndex(i));
    if (title == w->title()->UTF8String()) return w;
  }
  ks::raise(KSScriptedDriverException, "the script names a window titled \"%s\", and there is none", title.c_str());
}

KSView* ScriptedDriver::viewAt(KSWindow* window, const ViewPath& path) {
  KSView* view = window->contentView();
  for (const ViewKey& key : path) {
    KSArray* subviews = view->subviews();
    KSView* next = nil;
    for (uint32_t i = 0, n = subviews->count(); i < n && !next; i++) {
      KSView* sub = ks::as<KSView>(subviews->objectAtIndex(i));
      if (matches(sub, key, static_cast<int>(i))) next = sub;
    }
    if (!next)
      ks::raise(KSScriptedDriverException, "the script names the view %s of window \"%@\", and there is none",
                describe(path).c_str(), window->title());
    view = next;
  }
  return view;
}

bool ScriptedDriver::handOut(KSApplication* app, KSString* mode) {
  if (steps_.empty()) return false;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  double now = _KSCurrentTime();
  KSEvent::Meta<KSEvent>* events = KSEvent::class_();
  if (step.kind == Step::tick) {
    // Time passes in the mode of the wait; timers and performs run.
    KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
    double end = now + step.seconds;
    while (_KSCurrentTime() < end)
      loop->runMode_beforeDate(mode, KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(end));
    return true;
  }
  if (step.kind == Step::key) {
    KSWindow* window = step.window.empty() ? app->keyWindow() : windowNamed(step.window);
    int number = window ? window->windowNumber() : 0;
    KSString* chars = KSString::class_()->stringWithUTF8String(step.characters.c_str());
    for (int type : {KSKeyDown, KSKeyUp})
      app->postEvent_atStart(
          events->keyEventWithType_location_modifierFlags_timestamp_windowNumber_characters_keyCode(
              type, KSMakePoint(0, 0), step.modifiers, now, number, chars, step.keyCode),
          NO);
    return true;
  }
  // An answer clicks a button of the alert or panel, the window of the modal run.
  bool answering = step.kind == Step::answer || step.kind == Step::panel;
  KSWindow* window = answering ? app->modalWindow() : windowNamed(step.window);
  if (!window && step.kind == Step::answer)
    ks::raise(KSScriptedDriverException, "the script answers an alert with \"%s\", and no alert is up",
              step.characters.c_str());
  KSView* view =
      step.kind == Step::panel ? gw::answerPanel(window, step.paths, step.cancel) : viewAt(window, step.path);
  KSRect b = view->bounds();
  KSPoint at = step.hasPoint ? step.at : KSMakePoint(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2);
  KSPoint where = view->convertPoint_toView(at, nil);
  int number = window->windowNumber();
  auto mouse = [&](int type, KSPoint p) {
    app->postEvent_atStart(events->mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
                               type, p, step.modifiers, now, number, 0),
                           NO);
  };
  if (step.kind == Step::press || answering) {
    for (int i = 0; i < step.clicks; i++) {
      mouse(KSLeftMouseDown, where);
      mouse(KSLeftMouseUp, where);
    }
    return true;
  }
  KSPoint end = view->convertPoint_toView(step.to, nil);
  mouse(KSLeftMouseDown, where);
  for (int i = 1; i <= step.steps; i++) {
    float t = static_cast<float>(i) / static_cast<float>(step.steps);
    mouse(KSLeftMouseDragged, KSMakePoint(where.x + (end.x - where.x) * t, where.y + (end.y - where.y) * t));
  }
  mouse(KSLeftMouseUp, end);
  return true;
}

void ScriptedDriver::unanswered(KSString* mode, KSWindow* window) {
  ks::raise(KSScriptedDriverException,
            "the script has no more events, and the application waited %g seconds for one in mode %@ (window %@)",
            bound_, mode, window ? ks::format("\"%@\"", window->title()) : ks::str<"none">());
}

}  // namespace gw
