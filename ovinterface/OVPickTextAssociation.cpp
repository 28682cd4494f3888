// OVPickTextAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVPickTextAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSControl.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVPickTextAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSControl::class_());
}

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"matchKey1">(), str<"matchKey2">(), str<"matchKey3">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"matchKey1">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">(), str<"delegate">()});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVPickTextAssociation, OVAssociation);
KS_REGISTER_CLASS(OVPickTextAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  });
