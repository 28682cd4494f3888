// A library of one association class that neither the interface library
// nor its test program link: the test loads it at run time and finds the
// class in the class list on its next question. The class is the default
// of a box, which no association of the library takes.
#include "ovinterface/OVAssociation.h"
#include "platform/glasswork/KSBox.h"

struct OVBundleTestAssociation : OVAssociation {
  KS_CLASS_FACE(OVBundleTestAssociation)
};

namespace {

BOOL isUsableWithObject(Class, SEL, id object) {
  return object && ks::rootFace(object)->isKindOfClass(KSBox::class_());
}
float priorityForUseWithObject(Class cls, SEL, id object) {
  return isUsableWithObject(cls, nullptr, object) ? 1.0f : 0.0f;
}

}  // namespace

KS_CLASS_DEFINITION(OVBundleTestAssociation, OVAssociation);
KS_REGISTER_CLASS(OVBundleTestAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                  });
