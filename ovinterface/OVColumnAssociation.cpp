// OVColumnAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVColumnAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSTableColumn.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVColumnAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSTableColumn::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVColumnAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept =
      keptArray({str<"value">(), str<"enabled">(), str<"textColor">(), str<"bold">(), str<"italic">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"value">(); }

}  // namespace

KS_CLASS_DEFINITION(OVColumnAssociation, OVAssociation);
KS_REGISTER_CLASS(OVColumnAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                  });
