// OVTableViewAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVTableViewAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVActionAssociation.h"
#include "ovinterface/OVActionInsertionAssociation.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVPickTextAssociation.h"
#include "platform/glasswork/KSTableView.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVTableViewAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSTableView::class_());
}

KSArray* aspects(Class, SEL) {
  static KSArray* const kept =
      keptArray({str<"source">(), str<"enabled">(), str<"textColor">(), str<"bold">(), str<"italic">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"">(), str<"A">(), str<"A">(), str<"A">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"source">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">(), str<"delegate">(), str<"dataSource">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_()),
                                          reinterpret_cast<id>(OVPickTextAssociation::class_()),
                                          reinterpret_cast<id>(OVActionAssociation::class_()),
                                          reinterpret_cast<id>(OVActionInsertionAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVTableViewAssociation, OVAssociation);
KS_REGISTER_CLASS(OVTableViewAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                      ks::method<associationClassesSuperseded>("associationClassesSuperseded"),
                  });
