// The three-argument initializer of Java's fetch specifications: neither
// distinct nor deep, no hints.
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;

namespace {
id initWithEntityName(id self, SEL, KSString* entityName, id qualifier, KSArray* sortOrderings) {
  return ks::send<id>(self, ks::sel<"initWithEntityName:qualifier:sortOrderings:usesDistinct:isDeep:hints:">(),
                      entityName, qualifier, sortOrderings, NO, NO, static_cast<id>(nil));
}
}  // namespace

KS_REGISTER_CATEGORY(OVFetchSpecification, JavaBridge,
                     {ks::method<initWithEntityName>("initWithEntityName:qualifier:sortOrderings:")});
