// OVNull: the shared null object. The single instance is made by the first
// allocation, in the default zone whatever zone was asked for; reference
// counting does nothing to it, so it outlives every release.
#include "ovcontrol/OVNull.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

id sharedNull() {
  // A function-local static: threads racing into the first use make it once.
  static id const shared = KSAllocateObject(OVNull::class_(), 0, nullptr);
  return shared;
}

// Saves and fetches ask for the null object per value; the class itself
// answers its shared instance at once, a subclass goes through its alloc.
id null(Class self, SEL) {
  if (self == &OVNull::_obrt_class) return sharedNull();
  return ks::asClass<OVNull>(self)->alloc()->init();
}
id allocWithZone(Class, SEL, KSZone*) { return sharedNull(); }

id itself(id self, SEL) { return self; }
id itselfWithZone(id self, SEL, KSZone*) { return self; }
id itselfForCoder(id self, SEL, KSCoder*) { return self; }
id itselfForKey(id self, SEL, KSString*) { return self; }
void nothing(id, SEL) {}
void encodeNothing(id, SEL, KSCoder*) {}
uint32_t retainCount(id, SEL) { return 0xFFFFFFFFu; }
uint32_t hash(id, SEL) { return 0xFFFFFFFEu; }
KSString* description(id, SEL) { return ks::str<"<null>">(); }

}  // namespace

KS_CLASS_DEFINITION(OVNull, KSObject);
KS_REGISTER_CLASS(OVNull,
                  {ks::method<itself>("copy"), ks::method<itselfWithZone>("copyWithZone:"),
                   ks::method<itself>("retain"), ks::method<itself>("autorelease"), ks::method<nothing>("release"),
                   ks::method<nothing>("dealloc"), ks::method<retainCount>("retainCount"),
                   ks::method<hash>("hash"), ks::method<description>("description"),
                   ks::method<itselfForCoder>("replacementObjectForPortCoder:"),
                   ks::method<encodeNothing>("encodeWithCoder:"), ks::method<itselfForCoder>("initWithCoder:"),
                   ks::method<itselfForKey>("valueForKey:")},
                  {ks::method<null>("null"), ks::method<allocWithZone>("allocWithZone:")});
