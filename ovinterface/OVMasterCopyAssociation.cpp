// OVMasterCopyAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVMasterCopyAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVMasterCopyAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, OVDisplayGroup::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVMasterCopyAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"parent">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"parent">(); }

// Notified before the associations of the controls (3), so a detail
// group has its objects before they read them.
int priority(M*, SEL) { return 2; }

}  // namespace

KS_CLASS_DEFINITION(OVMasterCopyAssociation, OVAssociation);
KS_REGISTER_CLASS(OVMasterCopyAssociation,
                  {
                      ks::method<priority>("priority"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                  });
