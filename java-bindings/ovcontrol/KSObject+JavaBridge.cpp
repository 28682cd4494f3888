// willRead for every object, which the Java classes call before they read
// a property: nothing to do for an object, while a fault answers it by
// firing.
#include "keelson/objects/KSObject.h"

namespace {
void willRead(id, SEL) {}
}  // namespace

KS_REGISTER_CATEGORY(KSObject, JavaBridge, {ks::method<willRead>("willRead")});
