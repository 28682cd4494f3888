// The category KSCompatibility of the runtime's older root class, both
// sides: instances are counted in the side table of extra counts and
// autoreleased, and answer the base library's selectors by sending the
// older ones; the class objects are never counted (retainCount answers all
// ones and release does nothing). The coding selectors let instances and
// their subclasses pass through archives: awake, finishUnarchiving and
// startArchiving: are hooks a subclass may have.
#include "keelson/objects/Object+KSCompatibility.h"

#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSDeferredFreeing.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

using ks::sel;

id ks::older::retain(id self, SEL) {
  KSIncrementExtraRefCount(self);
  return self;
}

uint32_t ks::older::retainCount(id self, SEL) { return KSExtraRefCount(self) + 1; }

id ks::older::autorelease(id self, SEL) {
  KSAutoreleaseObject(self);
  return self;
}

void ks::older::freeObject(id self) {
  if (ks::objectsDecodedAnywhere.load(std::memory_order_relaxed) != 0 && ks::deferFreeingWhileDecoded(self)) return;
  ks::send<id>(self, sel<"free">());
}

namespace {

Object* older(id object) { return static_cast<Object*>(object); }

// ---- Class side.

id classItself(Class self, SEL) { return ks::classAsObject(self); }
void classRelease(Class, SEL) {}
uint32_t classRetainCount(Class, SEL) { return 0xFFFFFFFF; }
id classAllocWithZone(Class self, SEL, KSZone* zone) {
  return static_cast<Object::Meta*>(self)->allocFromZone(zone ? zone : KSDefaultMallocZone());
}
Class classPoseAsClass(Class self, SEL, Class cls) { return static_cast<Object::Meta*>(self)->poseAs(cls); }
BOOL classInstancesRespond(Class self, SEL, SEL s) { return static_cast<Object::Meta*>(self)->instancesRespondTo(s); }
IMP classInstanceMethod(Class self, SEL, SEL s) { return static_cast<Object::Meta*>(self)->instanceMethodFor(s); }

// ---- Instance side.

void release(id self, SEL) {
  if (KSDecrementExtraRefCountWasZero(self)) ks::send<void>(self, sel<"dealloc">());
}
BOOL respondsToSelector(id self, SEL, SEL s) { return older(self)->respondsTo(s); }
BOOL conformsToProtocol(id self, SEL, Protocol* protocol) { return older(self)->conformsTo(protocol); }
BOOL isKindOfClass(id self, SEL, Class cls) { return older(self)->isKindOf(cls); }
BOOL isMemberOfClass(id self, SEL, Class cls) { return older(self)->isMemberOf(cls); }
id performWith(id self, SEL, SEL s, id a) { return older(self)->perform_with(s, a); }
id performWithWith(id self, SEL, SEL s, id a, id b) { return older(self)->perform_with_with(s, a, b); }
KSString* description(id self, SEL) { return ks::format("<%s: 0x%x>", self->isa->name, self); }
id copyWithZone(id self, SEL, KSZone* zone) { return older(self)->copyFromZone(zone ? zone : KSDefaultMallocZone()); }
void dealloc(id self, SEL) { ks::older::freeObject(self); }
IMP methodForSelector(id self, SEL, SEL s) { return older(self)->methodFor(s); }
void doesNotRecognizeSelector(id self, SEL, SEL s) { older(self)->doesNotRecognize(s); }
id initWithCoder(id self, SEL, KSCoder*) { return self; }
void encodeWithCoder(id, SEL, KSCoder*) {}

id awakeAfterUsingCoder(id self, SEL, KSCoder*) {
  if (older(self)->respondsTo(sel<"awake">())) ks::send<id>(self, sel<"awake">());
  if (older(self)->respondsTo(sel<"finishUnarchiving">()))
    if (id replacement = ks::send<id>(self, sel<"finishUnarchiving">())) return replacement;
  return self;
}

id replacementObjectForCoder(id self, SEL, KSCoder*) {
  if (older(self)->respondsTo(sel<"startArchiving:">())) return ks::send<id>(self, sel<"startArchiving:">(), static_cast<KSCoder*>(nullptr));
  return self;
}

id replacementObjectForArchiver(id self, SEL, KSCoder* archiver) {
  return ks::send<id>(self, sel<"replacementObjectForCoder:">(), archiver);
}
Class classForCoder(id self, SEL) { return self->isa; }
Class classForArchiver(id self, SEL) { return ks::send<Class>(self, sel<"classForCoder">()); }

}  // namespace

KS_REGISTER_CATEGORY(Object, KSCompatibility,
                     {
                         ks::method<ks::older::retain>("retain"),
                         ks::method<ks::older::retainCount>("retainCount"),
                         ks::method<release>("release"),
                         ks::method<ks::older::autorelease>("autorelease"),
                         ks::method<respondsToSelector>("respondsToSelector:"),
                         ks::method<conformsToProtocol>("conformsToProtocol:"),
                         ks::method<isKindOfClass>("isKindOfClass:"),
                         ks::method<isMemberOfClass>("isMemberOfClass:"),
                         ks::method<performWith>("perform:withObject:"),
                         ks::method<performWith>("performSelector:withObject:"),
                         ks::method<performWithWith>("perform:withObject:withObject:"),
                         ks::method<performWithWith>("performSelector:withObject:withObject:"),
                         ks::method<description>("description"),
                         ks::method<copyWithZone>("copyWithZone:"),
                         ks::method<dealloc>("dealloc"),
                         ks::method<methodForSelector>("methodForSelector:"),
                         ks::method<doesNotRecognizeSelector>("doesNotRecognizeSelector:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<awakeAfterUsingCoder>("awakeAfterUsingCoder:"),
                         ks::method<replacementObjectForCoder>("replacementObjectForCoder:"),
                         ks::method<replacementObjectForArchiver>("replacementObjectForArchiver:"),
                         ks::method<classForCoder>("classForCoder"),
                         ks::method<classForArchiver>("classForArchiver"),
                     },
                     {
                         ks::method<classItself>("retain"),
                         ks::method<classItself>("autorelease"),
                         ks::method<classRelease>("release"),
                         ks::method<classRetainCount>("retainCount"),
                         ks::method<classAllocWithZone>("allocWithZone:"),
                         ks::method<classPoseAsClass>("poseAsClass:"),
                         ks::method<classInstancesRespond>("instancesRespondToSelector:"),
                         ks::method<classInstanceMethod>("instanceMethodForSelector:"),
                     });
