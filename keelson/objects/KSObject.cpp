// The root class and the three C entry points that make, copy and free
// objects. Reference counts beyond the first live in the side table
// (KSExtraRefCount); class objects are not counted at all.
#include "keelson/objects/KSObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keelson/objects/KSDeferredFreeing.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRootMethods.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSZombie.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSPlatformStartUp.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_block_cache.h"
#include "runtime/obrt_zone_flags.h"


namespace {

// The default zone's address never changes: asked once, not per object.
KSZone* const defaultZone = KSDefaultMallocZone();
Class const freedClass = obrt_freedObjectClass();

// The runtime's own hooks, as the library found them: an object of the
// default zone skips them, and the zone, for the thread's block cache
// only while they are still the ones installed. An object made or freed
// before these are set (from another file's initialisation) finds them
// null and goes through the hooks.
id (*const runtimeZoneAlloc)(Class, uint32_t, KXZone*) = _zoneAlloc;
id (*const runtimeDealloc)(id) = _dealloc;

// A zero-filled instance of cls of size bytes (at most 64) from the
// calling thread's block cache, or nil.
inline id cachedInstance(Class cls, size_t size) {
  void* block = obrt::blocks::take(size);
  if (!block) return nil;
  obrt::blocks::clearSmall(block, size);
  id object = static_cast<id>(block);
  object->isa = cls;
  return object;
}

// The same for a larger instance (nil above the cache's largest class);
// out of line, so that the small objects' road stays as short.
[[gnu::noinline]] id cachedLargeInstance(Class cls, size_t size) {
  void* block = obrt::blocks::take(size);
  if (!block) return nil;
  memset(block, 0, size);
  id object = static_cast<id>(block);
  object->isa = cls;
  return object;
}

// Out of line, so that an object from the cache needs no stack frame.
[[gnu::noinline]] id recorded(id object, uint32_t extraBytes) {
  ks::recordAllocationEvent(ks::objectAllocated, ks::pointerBits(object), extraBytes);
  return object;
}

[[gnu::noinline]] id allocateInZone(Class cls, uint32_t extraBytes, KSZone* zone) {
  id object = _zoneAlloc(cls, extraBytes, zone);
  if (!object) KSZoneMalloc(zone, size_t(cls->instance_size) + extraBytes);  // ends the process as out of memory
  return recorded(object, extraBytes);
}

// Marks cls as having instances larger than its instance size: freeing
// one then measures its block, which would otherwise be filed by the
// instance size, in a smaller class than the one it was taken from, and
// the next instance as large would miss the cache. Set once per class.
[[gnu::noinline]] void noteSizedInstances(Class cls) { obrt_setClassInfo(cls, CLS_SIZED_INSTANCES); }

inline void noteExtraBytes(Class cls, uint32_t extraBytes) {
  if (extraBytes && !(obrt_classInfo(cls) & CLS_SIZED_INSTANCES)) noteSizedInstances(cls);
}

}  // namespace

extern "C" {

id KSAllocateObject(Class cls, uint32_t extraBytes, KSZone* zone) {
  noteExtraBytes(cls, extraBytes);
  if (obrt::blocks::kEnabled && (!zone || zone == defaultZone)) {
    size_t size = size_t(cls->instance_size) + extraBytes;
    if (_zoneAlloc == runtimeZoneAlloc) {
      if (id object = size <= 64 ? cachedInstance(cls, size) : cachedLargeInstance(cls, size)) {
        if (__builtin_expect(KSKeepAllocationStatistics, 0)) return recorded(object, extraBytes);
        return object;
      }
    }
  }
  return allocateInZone(cls, extraBytes, zone ? zone : defaultZone);
}

id KSCopyObject(id object, uint32_t extraBytes, KSZone* zone) {
  if (!object) return nil;
  if (!zone) zone = KSDefaultMallocZone();
  noteExtraBytes(object->isa, extraBytes);
  id copy = _zoneCopy(object, extraBytes, zone);
  ks::recordAllocationEvent(ks::objectCopied, ks::pointerBits(object), extraBytes, ks::pointerBits(copy));
  return copy;
}

BOOL (*_KSDeallocateObjectHook)(id object) = nullptr;

void KSDeallocateObject(id object) {
  if (!object) return;
  // A hook may be installed while other threads free objects.
  BOOL (*hook)(id) = __atomic_load_n(&_KSDeallocateObjectHook, __ATOMIC_ACQUIRE);
  if (hook && hook(object)) return;
  // Read inline: the unarchiver is asked only while one is decoding.
  if (__builtin_expect(ks::objectsDecodedAnywhere.load(std::memory_order_relaxed) != 0, 0) &&
      ks::deferFreeingWhileDecoded(object))
    return;
  ks::recordAllocationEvent(ks::objectFreed, ks::pointerBits(object));
  if (KSZombieEnabled && _KSMakeZombie(object)) return;
  if (obrt::blocks::kEnabled && _dealloc == runtimeDealloc &&
      (obrt_onlyDefaultZone() || KXZoneFromPtr(object) == defaultZone)) {
    // As the runtime's dealloc leaves it. The block held at least the
    // instance size, which spares the cache measuring it, unless instances
    // of the class are made larger.
    Class cls = object->isa;
    size_t size = cls->instance_size;
    bool sized = obrt_classInfo(cls) & CLS_SIZED_INSTANCES;
    object->isa = freedClass;
    if (!(sized ? obrt::blocks::give(object) : obrt::blocks::give(object, size))) free(object);
    return;
  }
  _dealloc(object);
}

}  // extern "C"

namespace {

using ks::sel;

bool isClassObject(id self) { return (obrt_classInfo(self->isa) & CLS_META) != 0; }

// ---- Creation and copying.

void initializeRoot(Class, SEL) { _KSInitializePlatform(); }
id alloc(Class self, SEL) { return ks::send<id>(self, sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)); }
id allocWithZone(Class self, SEL, KSZone* zone) { return KSAllocateObject(self, 0, zone); }
id newObject(Class self, SEL) { return ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"init">()); }
id self(id self, SEL) { return self; }
id copy(id self, SEL) { return ks::send<id>(self, sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr)); }
id mutableCopy(id self, SEL) { return ks::send<id>(self, sel<"mutableCopyWithZone:">(), static_cast<KSZone*>(nullptr)); }
id classCopyWithZone(id self, SEL, KSZone*) { return self; }

// ---- Reference counting.

void nothing(id, SEL) {}
uint32_t classRetainCount(id, SEL) { return 0xFFFFFFFFu; }

// ---- Class tests.

Class objectClass(id self, SEL) { return self->isa; }
Class classClass(Class self, SEL) { return self; }
Class superclass(id self, SEL) { return self->isa->super_class; }
Class classSuperclass(Class self, SEL) { return self->super_class; }

// Walks from start up the superclass links looking for target.
BOOL inherits(Class start, Class target) {
  for (Class c = start; c; c = c->super_class)
    if (c == target) return YES;
  return NO;
}
BOOL isKindOfClass(id self, SEL, Class cls) { return inherits(self->isa, cls); }
BOOL isMemberOfClass(id self, SEL, Class cls) { return self->isa == cls ? YES : NO; }
BOOL conformsToProtocol(id self, SEL, Protocol* protocol) {
  return _KSClassConformsToProtocol(isClassObject(self) ? ks::objectAsClass(self) : self->isa, protocol);
}
BOOL respondsToSelector(id self, SEL, SEL sel) { return class_respondsToMethod(self->isa, sel); }
BOOL instancesRespondToSelector(Class self, SEL, SEL sel) { return class_respondsToMethod(self, sel); }
IMP methodForSelector(id self, SEL, SEL sel) { return class_lookupMethod(self->isa, sel); }
IMP instanceMethodForSelector(Class self, SEL, SEL sel) { return class_lookupMethod(self, sel); }
BOOL implementsSelector(id self, SEL, SEL sel) {
  return class_lookupMethod(self->isa, sel) != _obrt_msgForward;
}
BOOL instancesImplementSelector(Class self, SEL, SEL sel) {
  return class_lookupMethod(self, sel) != _obrt_msgForward;
}
obrt_method_description* methodDescriptionForSelector(id self, SEL, SEL sel) {
  return _KSMethodDescriptionForSelector(self->isa, sel);
}
obrt_method_description* instanceMethodDescriptionForSelector(Class self, SEL, SEL sel) {
  return _KSMethodDescriptionForSelector(self, sel);
}
KSMethodSignature* signatureFor(obrt_method_description* description) {
  if (!description) return nullptr;
  static Class signatureClass = obrt_getClass("KSMethodSignature");
  return ks::send<KSMethodSignature*>(signatureClass, sel<"signatureWithObrtTypes:">(), description->types);
}
KSMethodSignature* methodSignatureForSelector(id self, SEL, SEL sel) {
  return signatureFor(_KSMethodDescriptionForSelector(self->isa, sel));
}
KSMethodSignature* instanceMethodSignatureForSelector(Class self, SEL, SEL sel) {
  return signatureFor(_KSMethodDescriptionForSelector(self, sel));
}

// ---- Performing.

void performWithEachObjectInArray(id self, SEL cmd, SEL sel, id array) {
  ks::root::checkSelector(self, cmd, sel);
  uint32_t n = ks::send<uint32_t>(array, ks::sel<"count">());
  for (uint32_t i = 0; i < n; i++) ks::send<void>(self, sel, ks::send<id>(array, ks::sel<"objectAtIndex:">(), i));
}
// Calls the method for sel with the arguments of an argument frame.
obrt_retval performv(id self, SEL, SEL sel, void* frame) {
  KSMethodSignature* signature = ks::send<KSMethodSignature*>(self, ks::sel<"methodSignatureForSelector:">(), sel);
  if (!signature) {
    ks::send<void>(self, ks::sel<"doesNotRecognizeSelector:">(), sel);
    return obrt_retval{};
  }
  uint32_t length = ks::send<uint32_t>(signature, ks::sel<"frameLength">());
  return obrt_msgSendv(self, sel, length, frame);
}
void forwardInvocation(id self, SEL, id invocation) {
  ks::send<void>(self, sel<"doesNotRecognizeSelector:">(), ks::send<SEL>(invocation, sel<"selector">()));
}
void doesNotRecognizeSelector(id self, SEL, SEL sel) {
  KSString* text = ks::format("%@: selector not recognized", _KSMethodExceptionProem(self, sel));
  ks::log("%@", text);
  ks::raiseReason(KSInvalidArgumentException, text);
}

// ---- Description, identity, zone.

KSString* description(id self, SEL) {
  return ks::format("<%s: 0x%lx>", self->isa->name, ks::pointerBits(self));
}
KSString* classDescription(Class self, SEL) { return KSStringFromClass(self); }
KSString* debugDescription(id self, SEL) { return ks::send<KSString*>(self, sel<"description">()); }
uint32_t hash(id self, SEL) { return static_cast<uint32_t>(ks::pointerBits(self) >> 2); }
BOOL isEqual(id self, SEL, id other) { return self == other ? YES : NO; }
BOOL no(id, SEL) { return NO; }
KSZone* zone(id self, SEL) {
  KSZone* z = KSZoneFromPointer(self);
  return z ? z : KSDefaultMallocZone();
}
KSZone* classZone(id, SEL) { return KSDefaultMallocZone(); }
id replacementObjectForCoder(id self, SEL, id) { return self; }
Class poseAsClass(Class self, SEL, Class cls) { return class_poseAs(self, cls); }
int version(Class self, SEL) { return class_getVersion(self); }
void setVersion(Class self, SEL, int v) { class_setVersion(self, v); }

}  // namespace

bool ks::findsRootDealloc(Class cls) {
  return cls && class_lookupMethod(cls, sel<"dealloc">()) == reinterpret_cast<IMP>(&ks::root::dealloc);
}

KS_ROOT_CLASS_DEFINITION(KSObject);
KS_REGISTER_CLASS(
    KSObject,
    {
        ks::method<self>("init"),
        ks::method<copy>("copy"),
        ks::method<mutableCopy>("mutableCopy"),
        ks::method<ks::root::retain>("retain"),
        ks::method<ks::root::release>("release"),
        ks::method<ks::root::retainCount>("retainCount"),
        ks::method<ks::root::autorelease>("autorelease"),
        ks::method<ks::root::dealloc>("dealloc"),
        ks::method<self>("self"),
        ks::method<objectClass>("class"),
        ks::method<superclass>("superclass"),
        ks::method<isKindOfClass>("isKindOfClass:"),
        ks::method<isMemberOfClass>("isMemberOfClass:"),
        ks::method<conformsToProtocol>("conformsToProtocol:"),
        ks::method<respondsToSelector>("respondsToSelector:"),
        ks::method<methodForSelector>("methodForSelector:"),
        ks::method<implementsSelector>("implementsSelector:"),
        ks::method<methodDescriptionForSelector>("methodDescriptionForSelector:"),
        ks::method<methodSignatureForSelector>("methodSignatureForSelector:"),
        ks::method<ks::root::performSelector>("performSelector:"),
        ks::method<ks::root::performSelectorWithObject>("performSelector:withObject:"),
        ks::method<ks::root::performSelectorWithObjects>("performSelector:withObject:withObject:"),
        ks::method<performWithEachObjectInArray>("perform:withEachObjectInArray:"),
        ks::method<performv>("performv::"),
        ks::method<forwardInvocation>("forwardInvocation:"),
        ks::method<doesNotRecognizeSelector>("doesNotRecognizeSelector:"),
        ks::method<description>("description"),
        ks::method<debugDescription>("debugDescription"),
        ks::method<hash>("hash"),
        ks::method<isEqual>("isEqual:"),
        ks::method<no>("isFault"),
        ks::method<no>("isProxy"),
        ks::method<zone>("zone"),
        ks::method<objectClass>("classForCoder"),
        ks::method<replacementObjectForCoder>("replacementObjectForCoder:"),
        ks::method<replacementObjectForCoder>("awakeAfterUsingCoder:"),
    },
    {
        ks::method<initializeRoot>("load"),
        ks::method<initializeRoot>("initialize"),
        ks::method<alloc>("alloc"),
        ks::method<allocWithZone>("allocWithZone:"),
        ks::method<newObject>("new"),
        ks::method<classCopyWithZone>("copy"),
        ks::method<classCopyWithZone>("copyWithZone:"),
        ks::method<classCopyWithZone>("mutableCopy"),
        ks::method<classCopyWithZone>("mutableCopyWithZone:"),
        ks::method<self>("retain"),
        ks::method<self>("autorelease"),
        ks::method<nothing>("release"),
        ks::method<nothing>("dealloc"),
        ks::method<classRetainCount>("retainCount"),
        ks::method<classClass>("class"),
        ks::method<classSuperclass>("superclass"),
        ks::method<ks::root::isAncestorOfObject>("isAncestorOfObject:"),
        ks::method<instancesRespondToSelector>("instancesRespondToSelector:"),
        ks::method<instanceMethodForSelector>("instanceMethodForSelector:"),
        ks::method<instancesImplementSelector>("instancesImplementSelector:"),
        ks::method<instanceMethodDescriptionForSelector>("instanceMethodDescriptionForSelector:"),
        ks::method<instanceMethodSignatureForSelector>("instanceMethodSignatureForSelector:"),
        ks::method<classDescription>("description"),
        ks::method<classZone>("zone"),
        ks::method<poseAsClass>("poseAsClass:"),
        ks::method<version>("version"),
        ks::method<setVersion>("setVersion:"),
    });
