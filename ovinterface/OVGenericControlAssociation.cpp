// OVGenericControlAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVGenericControlAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVGenericControlAssociation;

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"value">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"value">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"delegate">()});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVGenericControlAssociation, OVAssociation);
KS_REGISTER_CLASS(OVGenericControlAssociation, {},
                  {
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                  });
