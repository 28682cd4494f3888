// OVActionInsertionAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVActionInsertionAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVActionInsertionAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return object && ks::rootFace(object)->respondsToSelector(ks::sel<"setAction:">());
}

KSString* displayName(Class, SEL) { return str<"OVActionInsertion">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"source">(), str<"destination">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"">(), str<"1M">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"source">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVActionInsertionAssociation, OVAssociation);
KS_REGISTER_CLASS(OVActionInsertionAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  });
