// The category LXSPortCoding of the runtime's older root class: a class
// object passed through a distributed-objects coder goes as itself, so
// that scripted classes named in messages reach the peer as classes.
#include "runtime/Object.h"

namespace {

id itselfForCoder(Class self, SEL, id) { return ks::classAsObject(self); }

}  // namespace

KS_REGISTER_CATEGORY(Object, LXSPortCoding, {}, {ks::method<itselfForCoder>("replacementObjectForPortCoder:")});
