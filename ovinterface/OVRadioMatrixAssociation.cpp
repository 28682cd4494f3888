// OVRadioMatrixAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVRadioMatrixAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "platform/glasswork/KSMatrix.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVRadioMatrixAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSMatrix::class_());
}

KSString* displayName(Class, SEL) { return str<"OVRadioAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"selectedTitle">(), str<"selectedTag">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedTitle">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVRadioMatrixAssociation, OVAssociation);
KS_REGISTER_CLASS(OVRadioMatrixAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                      ks::method<associationClassesSuperseded>("associationClassesSuperseded"),
                  });
