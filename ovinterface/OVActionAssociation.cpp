// OVActionAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVActionAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSControl.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVActionAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSControl::class_()) || isInstanceOf(object, KSActionCell::class_());
}

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"action">(), str<"argument">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A1M">(), str<"">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"action">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVActionAssociation, OVAssociation);
KS_REGISTER_CLASS(OVActionAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  });
