// OVCheapCopyArray, the immutable copy a cheap-copy mutable array hands
// out: a buffer of _count retained elements made once at initialization,
// and a reference count of its own, because one copy is shared by
// snapshots that different threads hold.
#include "ovcontrol/OVCheapCopyArray.h"

#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSZone.h"
#include "ovcontrol/OVCheapCopyArrayStorage.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace ov {

id* copyRetained(const id* objects, uint32_t count, KSZone* zone) {
  if (count == 0) return nullptr;
  auto* block = static_cast<id*>(KSZoneMalloc(zone, size_t(count) * sizeof(id)));
  for (uint32_t i = 0; i < count; i++) block[i] = KSRetain(objects[i]);
  return block;
}

void releaseAll(id* objects, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) KSRelease(objects[i]);
}

BOOL containsObjectIn(id* objects, uint32_t count, id object) {
  for (uint32_t i = count; i-- > 0;)
    if (objects[i] == object) return YES;
  for (uint32_t i = count; i-- > 0;)
    if (ks::rootFace(object)->isEqual(objects[i])) return YES;
  return NO;
}

id objectIn(id* objects, uint32_t count, id self, SEL cmd, uint32_t index) {
  if (index >= count) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, cmd), index, count);
  return objects[index];
}

}  // namespace ov

namespace {

using ks::sel;

// The count changes by atomic steps once the global retain lock exists.
void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

OVCheapCopyArray* initWithObjectsCount(OVCheapCopyArray* self, SEL, const id* objects, uint32_t count) {
  self->_count = count;
  self->_realArray = ov::copyRetained(objects, count, nullptr);
  return self;
}





id copyWithZone(OVCheapCopyArray* self, SEL, KSZone*) { return self->retain(); }

constexpr auto kCount = &OVCheapCopyArray::_refcount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

void dealloc(OVCheapCopyArray* self, SEL) {
  ov::releaseAll(self->_realArray, self->_count);
  KSZoneFree(nullptr, self->_realArray);
  ks::sendSuper<void>(&OVCheapCopyArray::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVCheapCopyArray, KSArray);
KS_REGISTER_CLASS(OVCheapCopyArray,
                  {
                      ks::method<initWithObjectsCount>("initWithObjects:count:"),
                      ks::method<ov::countOf<OVCheapCopyArray>>("count"),
                      ks::method<ov::objectAtIndexOf<OVCheapCopyArray>>("objectAtIndex:"),
                      ks::method<ov::containsObjectOf<OVCheapCopyArray>>("containsObject:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {ks::method<initialize>("initialize")},
                  {ks::ivar<&OVCheapCopyArray::_count>("_count"),
                   ks::ivar<&OVCheapCopyArray::_realArray>("_realArray"),
                   ks::ivar<&OVCheapCopyArray::_refcount>("_refcount")});
