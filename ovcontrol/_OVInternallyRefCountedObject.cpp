// The counting of objects that keep their own reference count: the count
// field changes only under _OVGlobalRetainLock (null, and so not taken,
// while the process is single-threaded), and the object is deallocated by
// the release that finds no reference beyond the first.
#include "ovcontrol/_OVInternallyRefCountedObject.h"

#include "keelson/os/KSAllocationEvents.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace ov {

void retainInternally(id object, uint32_t* refCount) {
  {
    ov::HeldSpinLock hold(_OVGlobalRetainLock);
    ++*refCount;
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(object));
}

bool releaseInternally(id object, uint32_t* refCount) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(object));
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  if (*refCount == 0) return true;
  --*refCount;
  return false;
}

uint32_t internalRetainCount(uint32_t* refCount) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  return *refCount + 1;
}

}  // namespace ov

namespace {

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

constexpr auto kCount = &_OVInternallyRefCountedObject::_refCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

}  // namespace

KS_CLASS_DEFINITION(_OVInternallyRefCountedObject, KSObject);
KS_REGISTER_CLASS(_OVInternallyRefCountedObject,
                  {ks::method<retain>("retain"), ks::method<release>("release"),
                   ks::method<retainCount>("retainCount")},
                  {ks::method<initialize>("initialize")},
                  {ks::ivar<&_OVInternallyRefCountedObject::_refCount>("_refCount")});
