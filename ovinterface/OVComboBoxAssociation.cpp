// OVComboBoxAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVComboBoxAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "platform/glasswork/KSComboBox.h"

namespace {

using ks::str;
using ov::association::keptArray;
using M = OVComboBoxAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSComboBox::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.1f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVComboAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept =
      keptArray({str<"titles">(), str<"selectedTitle">(), str<"selectedObject">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"1">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedTitle">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">(), str<"dataSource">(), str<"delegate">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVComboBoxAssociation, OVAssociation);
KS_REGISTER_CLASS(OVComboBoxAssociation, {},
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
