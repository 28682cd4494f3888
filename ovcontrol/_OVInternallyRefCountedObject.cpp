// The root of objects that keep their own reference count (the counting is
// inline, in the header): the object is deallocated by the release that
// finds no reference beyond the first.
#include "ovcontrol/_OVInternallyRefCountedObject.h"

#include "ovcontrol/OVGlobalLocks.h"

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
