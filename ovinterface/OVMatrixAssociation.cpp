// OVMatrixAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVMatrixAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "platform/glasswork/KSMatrix.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVMatrixAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSMatrix::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVMatrixAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"enabled">(), str<"image">(), str<"title">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"title">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVMatrixAssociation, OVAssociation);
KS_REGISTER_CLASS(OVMatrixAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                      ks::method<associationClassesSuperseded>("associationClassesSuperseded"),
                  });
