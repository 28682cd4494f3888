// The scripted driver: input for tests and demonstrations, given as a list
// of steps (clicks, double clicks, drags in steps, keys and text, time
// ticks), each addressed by a window's title and a path of views from its
// content view. A step is resolved and its events queued only when the
// application pulls an event and finds none queued that it would take, so
// modal runs and tracking loops take the steps in order. When the script
// is spent, a wait for an event lasts at most the bound (the run loop's
// timers, performs and other sources still run) and then raises
// KSScriptedDriverException naming the mode and the window: a failing
// test, never a hang.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "keelson/objects/KSGeometry.h"

struct KSApplication;
struct KSString;
struct KSView;
struct KSWindow;

extern "C" {
extern KSString* const KSScriptedDriverException;
}

namespace gw {

// One link of a view path: the subview of the view reached so far (the
// content view at first) that is of a class, has a tag or a title, or
// stands at an index among its siblings. Class, tag and title links take
// the first match, searching the subviews in order.
struct ViewKey {
  enum Kind { byClass, byTag, byTitle, byIndex } kind;
  std::string text;
  int number = 0;
  static ViewKey ofClass(const char* name) { return ViewKey{byClass, name, 0}; }
  static ViewKey withTag(int tag) { return ViewKey{byTag, "", tag}; }
  static ViewKey withTitle(const char* title) { return ViewKey{byTitle, title, 0}; }
  static ViewKey atIndex(int index) { return ViewKey{byIndex, "", index}; }
};
using ViewPath = std::vector<ViewKey>;

class ScriptedDriver {
 public:
  // The driver answers app's waits from now on, until it is destroyed.
  explicit ScriptedDriver(KSApplication* app);
  ~ScriptedDriver();
  ScriptedDriver(const ScriptedDriver&) = delete;
  ScriptedDriver& operator=(const ScriptedDriver&) = delete;

  // A click (press and release) at point, in the view's coordinates (the
  // view's centre when at is null), with modifier flags.
  ScriptedDriver& click(const std::string& window, ViewPath path, const KSPoint* at = nullptr,
                        uint32_t modifiers = 0);
  // Two clicks within the double-click time.
  ScriptedDriver& doubleClick(const std::string& window, ViewPath path, const KSPoint* at = nullptr,
                              uint32_t modifiers = 0);
  // A press at from, steps drags on the line to to (the last at to), and
  // the release there; points in the view's coordinates.
  ScriptedDriver& drag(const std::string& window, ViewPath path, KSPoint from, KSPoint to, int steps,
                       uint32_t modifiers = 0);
  // A key pressed and released in the window (the key window when window
  // is empty).
  ScriptedDriver& key(const std::string& window, const std::string& characters, uint16_t keyCode = 0,
                      uint32_t modifiers = 0);
  // A key press and release for each character.
  ScriptedDriver& text(const std::string& window, const std::string& characters);
  // Lets seconds pass with the run loop running in the mode of the wait.
  ScriptedDriver& tick(double seconds);
  // Answers the alert panel that comes up next by clicking its button
  // titled button. An alert that comes while the next step is not an
  // answer raises KSScriptedDriverException with the alert's texts.
  ScriptedDriver& answerAlert(const std::string& button);

  // What an alert panel showed, as the driver recorded it.
  struct Alert {
    int style;  // KSWarningAlertStyle ...
    std::string title, message;
    std::vector<std::string> buttons;  // default, alternate, other
  };
  // Every alert shown while the driver was installed, oldest first.
  const std::vector<Alert>& alerts() const { return alerts_; }
  // Called by the alert panels: records alert and checks that the script
  // expects it.
  void alertShown(const Alert& alert);

  // Answers the save or open panel up next (KSSavePanel.h) through its OK
  // button with paths, each relative to the panel's directory or absolute
  // (an open panel takes several); cancelPanel through its Cancel button.
  // A panel refusing the answer waits for the next step; other steps may
  // work its views as a person does. A panel that comes when the script is
  // spent raises KSScriptedDriverException with its title and directory,
  // unless a live display is open, where a person may answer it.
  ScriptedDriver& answerPanel(const std::vector<std::string>& paths);
  ScriptedDriver& cancelPanel();
  struct Panel {
    std::string title, directory;
  };
  // Every panel shown while the driver was installed, oldest first.
  const std::vector<Panel>& panels() const { return panels_; }
  // Called by the panels: records panel and checks that the script
  // expects it.
  void panelShown(const Panel& panel);

  // The longest wait once the script is spent (2 seconds unless set).
  void setWaitBound(double seconds) { bound_ = seconds; }
  double waitBound() const { return bound_; }
  bool empty() const { return steps_.empty(); }

  // Called by the application when it finds no event to take: queues the
  // next step's events (or lets its time pass) and answers true, or answers
  // false when the script is spent.
  bool handOut(KSApplication* app, KSString* mode);
  // Raises for a wait in mode that the spent script cannot answer.
  [[noreturn]] void unanswered(KSString* mode, KSWindow* window);

 private:
  struct Step {
    enum Kind { press, drag, key, tick, answer, panel } kind = press;
    std::string window;
    ViewPath path;
    bool hasPoint = false;
    KSPoint at{}, to{};
    int clicks = 1, steps = 1;
    uint32_t modifiers = 0;
    std::string characters;
    uint16_t keyCode = 0;
    double seconds = 0;
    std::vector<std::string> paths;  // a panel's answer; none with cancel
    bool cancel = false;
  };
  KSWindow* windowNamed(const std::string& title);
  KSView* viewAt(KSWindow* window, const ViewPath& path);

  KSApplication* app_;
  std::deque<Step> steps_;
  std::vector<Alert> alerts_;
  std::vector<Panel> panels_;
  double bound_ = 2;
};

}  // namespace gw
