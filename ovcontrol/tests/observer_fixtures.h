// Observers for the tests of the observer center and the delayed observer
// queue: WillChangeRecorder counts the notices it hears (and raises on
// request); DelayedProbe is a delayed observer whose priority the test sets
// and whose subjectChanged calls are logged by name, in order.
#pragma once

#include <string>
#include <vector>

#include "ovcontrol/OVDelayedObserver.h"

struct WillChangeRecorder : KSObject {
  KS_CLASS_FACE(WillChangeRecorder)
  int notices;
  id last;       // the last object heard, not retained
  BOOL raises;   // objectWillChange: raises after counting
};

struct DelayedProbe : OVDelayedObserver {
  KS_CLASS_FACE(DelayedProbe)
  int probePriority;
  int told;
  BOOL raises;      // subjectChanged raises after counting
  BOOL discards;    // subjectChanged discards the receiver's pending notice
  const char* name;
};

// The names of the probes told, in order; tests clear it.
std::vector<std::string>& toldLog();

WillChangeRecorder* newRecorder();  // owned by the caller
DelayedProbe* newProbe(const char* name, int priority);  // owned by the caller

// The end of one real run-loop event on the current thread's loop, in the
// default mode.
void endRunLoopEvent();
