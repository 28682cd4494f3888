// Timers and delayed performs. KSTimer is the abstract class (allocating it
// makes a KSConcreteTimer); KSPerformTimer is one delayed perform on a run
// loop's ordered list. A timer is valid from its making until invalidate;
// a concrete timer's interval is never 0 or below.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDate;
struct KSInvocation;

struct KSTimer : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* timerWithTimeInterval_invocation_repeats(double seconds, KSInvocation* invocation, BOOL repeats) {
      return ks::send<Self*>(this, ks::sel<"timerWithTimeInterval:invocation:repeats:">(), seconds, invocation,
                             repeats);
    }
    Self* scheduledTimerWithTimeInterval_invocation_repeats(double seconds, KSInvocation* invocation, BOOL repeats) {
      return ks::send<Self*>(this, ks::sel<"scheduledTimerWithTimeInterval:invocation:repeats:">(), seconds,
                             invocation, repeats);
    }
    Self* timerWithTimeInterval_target_selector_userInfo_repeats(double seconds, id target, SEL selector, id userInfo,
                                                                 BOOL repeats) {
      return ks::send<Self*>(this, ks::sel<"timerWithTimeInterval:target:selector:userInfo:repeats:">(), seconds,
                             target, selector, userInfo, repeats);
    }
    Self* scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(double seconds, id target, SEL selector,
                                                                          id userInfo, BOOL repeats) {
      return ks::send<Self*>(this, ks::sel<"scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:">(),
                             seconds, target, selector, userInfo, repeats);
    }
    void scheduleTimerWithTimeInterval_target_selector_withObject(double seconds, id target, SEL selector, id object) {
      ks::send<void>(this, ks::sel<"scheduleTimerWithTimeInterval:target:selector:withObject:">(), seconds, target,
                     selector, object);
    }
    void scheduleTimerWithTimeInterval_target_selector_withObject_inModes(double seconds, id target, SEL selector,
                                                                          id object, KSArray* modes) {
      ks::send<void>(this, ks::sel<"scheduleTimerWithTimeInterval:target:selector:withObject:inModes:">(), seconds,
                     target, selector, object, modes);
    }
    Self* timerWithFireDate_target_selector_userInfo(KSDate* date, id target, SEL selector, id userInfo) {
      return ks::send<Self*>(this, ks::sel<"timerWithFireDate:target:selector:userInfo:">(), date, target, selector,
                             userInfo);
    }
  };
  KS_CLASS_FACE(KSTimer)

  void invalidate() { ks::send<void>(this, ks::sel<"invalidate">()); }
  BOOL isValid() { return ks::send<BOOL>(this, ks::sel<"isValid">()); }
  double timeInterval() { return ks::send<double>(this, ks::sel<"timeInterval">()); }
  void fire() { ks::send<void>(this, ks::sel<"fire">()); }
  KSDate* fireDate() { return ks::send<KSDate*>(this, ks::sel<"fireDate">()); }
  id userInfo() { return ks::send<id>(this, ks::sel<"userInfo">()); }
  // Adds the timer to the current thread's loop in the default mode, or in
  // each mode of the array.
  void schedule() { ks::send<void>(this, ks::sel<"schedule">()); }
  void scheduleInModes(KSArray* modes) { ks::send<void>(this, ks::sel<"scheduleInModes:">(), modes); }
  BOOL _isEqualTimerWithTarget_selector_withObject(id target, SEL selector, id object) {
    return ks::send<BOOL>(this, ks::sel<"_isEqualTimerWithTarget:selector:withObject:">(), target, selector, object);
  }
};

struct KSConcreteTimer : KSTimer {
  KS_CLASS_FACE(KSConcreteTimer)

  enum : uint32_t {
    countMask = 0x00FFFFFF,  // references beyond the first; the full mask overflows to the side table
    firing = 1u << 24,
    repeats = 1u << 25,
    invalid = 1u << 26,
    argumented = 1u << 27,  // a delayed perform: the selector gets userInfo, not the timer
  };

  KSDate* fireDate_;
  id target;
  SEL selector;
  id userInfo_;
  uint32_t bits;  // the flags above and the inline count
  double timeInterval_;

  KSConcreteTimer* initWithFireDate_interval_target_selector_userInfo_repeats_userInfoIsArgument(
      KSDate* date, double seconds, id target, SEL selector, id userInfo, BOOL repeats, BOOL argument) {
    return ks::send<KSConcreteTimer*>(
        this, ks::sel<"initWithFireDate:interval:target:selector:userInfo:repeats:userInfoIsArgument:">(), date,
        seconds, target, selector, userInfo, repeats, argument);
  }
};

// One delayed perform. Neither target nor argument is retained.
struct KSPerformTimer : KSTimer {
  template <class Self>
  struct Meta : KSTimer::Meta<Self> {
    // Owned by the caller; taken from the four-slot cache when it can be.
    Self* newPerformSelector_target_argument_order_modes(SEL selector, id target, id argument, uint32_t order,
                                                         KSArray* modes) {
      return ks::send<Self*>(this, ks::sel<"newPerformSelector:target:argument:order:modes:">(), selector, target,
                             argument, order, modes);
    }
  };
  KS_CLASS_FACE(KSPerformTimer)

  enum : uint16_t { firing = 1, invalid = 2 };

  KSPerformTimer* link;
  id target;
  SEL selector;
  id argument;
  uint32_t order;
  KSArray* modes;
  uint16_t flags;
  uint32_t refCount;  // references beyond the first: 16 bits inline, the rest in the side table
};
