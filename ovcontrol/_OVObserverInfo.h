// _OVObserverInfo, one thread's observer state: how often the thread has
// suppressed announcements and the object it announced last. Each thread's
// state lives in its thread dictionary under "_OVObserverInfo", which owns
// it; a thread_local pointer caches it for the thread's later announcements.
#pragma once

#include "keelson/objects/KSObject.h"

struct _OVObserverInfo : KSObject {
  KS_CLASS_FACE(_OVObserverInfo)
  uint32_t _notificationSuppressCount;
  id _lastWillChangeObject;  // not retained; nil after an announcement of nil
};

namespace ov {
// The calling thread's state, made and stored in its thread dictionary on
// the thread's first use.
_OVObserverInfo* currentObserverInfo();
// KSObject's own willChange, which only announces through the center: a
// class that runs it tells nobody anything while its thread suppresses
// announcements.
IMP observerCenterWillChange();
}  // namespace ov
