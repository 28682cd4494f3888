// OVDetailSelectionAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVDetailSelectionAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVDetailSelectionAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, OVDisplayGroup::class_());
}

KSString* displayName(Class, SEL) { return str<"OVDetailSelection">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"selectedObjects">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"1M">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedObjects">(); }

}  // namespace

KS_CLASS_DEFINITION(OVDetailSelectionAssociation, OVAssociation);
KS_REGISTER_CLASS(OVDetailSelectionAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                  });
