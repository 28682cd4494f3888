// KSCounter, the worked example of docs/runtime.md, which shows this file
// and KSCounter.cpp as they stand: a counter that starts at a given number
// and only counts up, until the Extras category's reset sets it to zero.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCounter : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // An autoreleased counter starting at start.
    Self* counterWithStart(uint32_t start) {
      return ks::send<Self*>(this, ks::sel<"counterWithStart:">(), start);
    }
  };
  KS_CLASS_FACE(KSCounter)

  uint32_t _count;

  KSCounter* initWithStart(uint32_t start) {
    return ks::send<KSCounter*>(this, ks::sel<"initWithStart:">(), start);
  }
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  void increment() { ks::send<void>(this, ks::sel<"increment">()); }
  // From the category Extras.
  void reset() { ks::send<void>(this, ks::sel<"reset">()); }
};
