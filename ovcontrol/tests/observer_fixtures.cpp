// The test observers of observer_fixtures.h.
#include "observer_fixtures.h"

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSRunLoop.h"

namespace {

void recorderWillChange(WillChangeRecorder* self, SEL, id object) {
  self->notices++;
  self->last = object;
  if (self->raises) ks::raise(KSGenericException, "raised by an observer");
}

int probePriority(DelayedProbe* self, SEL) { return self->probePriority; }

void probeSubjectChanged(DelayedProbe* self, SEL) {
  self->told++;
  toldLog().push_back(self->name);
  if (self->discards) self->discardPendingNotification();
  if (self->raises) ks::raise(KSGenericException, "raised by a delayed observer");
}

}  // namespace

std::vector<std::string>& toldLog() {
  static std::vector<std::string> log;
  return log;
}

WillChangeRecorder* newRecorder() { return WillChangeRecorder::class_()->alloc()->init(); }

DelayedProbe* newProbe(const char* name, int priority) {
  DelayedProbe* probe = DelayedProbe::class_()->alloc()->init();
  probe->name = name;
  probe->probePriority = priority;
  return probe;
}

void endRunLoopEvent() {
  // One pass of the loop, as its run method makes: the delayed performs
  // queued during the last event run first.
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.01));
}

KS_CLASS_DEFINITION(WillChangeRecorder, KSObject);
KS_REGISTER_CLASS(WillChangeRecorder, {ks::method<recorderWillChange>("objectWillChange:")}, {});
KS_CLASS_DEFINITION(DelayedProbe, OVDelayedObserver);
KS_REGISTER_CLASS(DelayedProbe,
                  {ks::method<probePriority>("priority"), ks::method<probeSubjectChanged>("subjectChanged")}, {});
