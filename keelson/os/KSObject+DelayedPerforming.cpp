// Delayed performing for every object: a one-shot timer on the current
// thread's run loop that sends a selector with one argument. These timers
// retain the receiver and the argument until they fire or are cancelled.
#include "keelson/collections/KSArray.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSString.h"

namespace {

void performAfterDelay(KSObject* self, SEL, SEL selector, id object, double delay) {
  KSTimer::class_()->scheduleTimerWithTimeInterval_target_selector_withObject(delay, self, selector, object);
}

void performAfterDelayInModes(KSObject* self, SEL, SEL selector, id object, double delay, KSArray* modes) {
  KSTimer::class_()->scheduleTimerWithTimeInterval_target_selector_withObject_inModes(delay, self, selector, object,
                                                                                      modes);
}

void cancelPrevious(Class, SEL, id target, SEL selector, id object) {
  KSRunLoop::class_()->currentRunLoop()->removeTimersWithTarget_selector_withObject(target, selector, object);
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, KSDelayedPerforming,
                     {
                         ks::method<performAfterDelay>("performSelector:withObject:afterDelay:"),
                         ks::method<performAfterDelayInModes>("performSelector:withObject:afterDelay:inModes:"),
                         ks::method<performAfterDelay>("performSelector:object:afterDelay:"),
                     },
                     {
                         ks::method<cancelPrevious>("cancelPreviousPerformRequestsWithTarget:selector:object:"),
                     });
