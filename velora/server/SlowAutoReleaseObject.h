// SlowAutoReleaseObject, a debugging aid: an object whose autorelease first
// spins through a count set for the whole class, to widen the window of a
// race that an autorelease takes part in. The count is 0 at load.
#pragma once

#include "keelson/objects/KSObject.h"

struct SlowAutoReleaseObject : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    void setDelayCount(int count) { ks::send<void>(this, ks::sel<"setDelayCount:">(), count); }
  };
  KS_CLASS_FACE(SlowAutoReleaseObject)
};
