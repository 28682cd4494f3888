// The application's C++ side: the event queue with its lock (the one part
// other threads reach), the windows in the order they were made, the modal
// sessions innermost last, and the periodic events' timers. Private to the
// kit's application and modal files.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "keelson/objects/KSGeometry.h"
#include "services/porthold/cthreads.h"

struct KSEvent;
struct KSTimer;
struct KSWindow;

// One modal session: its window and, once stopped, its code.
struct KSModalSessionRecord {
  KSWindow* window;
  KSWindow* keyBefore;  // made key again when the session ends
  int code = -1002;
  bool stopped = false;
};

namespace gw {

class ScriptedDriver;

struct ApplicationState {
  std::mutex lock;
  // Guarded by lock: the queued events (retained), the memory of the last
  // press for click counts, and whether a periodic event waits.
  std::deque<KSEvent*> queue;
  int lastPressType = 0, lastPressWindow = 0, lastClickCount = 0;
  double lastPressTime = -1e300;
  KSPoint lastPressPoint{};
  bool periodicQueued = false;

  // The application's thread only.
  cthread_t thread = nullptr;
  std::vector<KSWindow*> windows;
  std::vector<KSModalSessionRecord*> sessions;
  ScriptedDriver* driver = nullptr;
  bool stopRequested = false;
  KSTimer* periodicDelay = nullptr;  // the first periodic event's timer, held by the loop
  KSTimer* periodic = nullptr;       // retained
  double period = 0;
};

}  // namespace gw
