// How ordinary objects travel through a port coder: by reference, as a
// proxy made by the class named KSDistantObject; a class travels by name.
#include "keelson/objects/KSObject.h"

namespace {

Class classForPortCoder(KSObject* self, SEL) { return ks::send<Class>(self, ks::sel<"classForCoder">()); }

id replacementObjectForPortCoder(KSObject* self, SEL, id coder) {
  id replacement = ks::send<id>(self, ks::sel<"replacementObjectForCoder:">(), coder);
  if (!replacement) return nil;
  return ks::send<id>(obrt_getClass("KSDistantObject"), ks::sel<"proxyWithLocal:connection:">(), replacement,
                      ks::send<id>(coder, ks::sel<"connection">()));
}

id classReplacementObjectForPortCoder(Class self, SEL, id) { return ks::classAsObject(self); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, KSDistributedObjects,
                     {
                         ks::method<classForPortCoder>("classForPortCoder"),
                         ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                     },
                     {ks::method<classReplacementObjectForPortCoder>("replacementObjectForPortCoder:")});
