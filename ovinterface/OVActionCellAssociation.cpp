// OVActionCellAssociation's description of itself: what the palette reads to offer
// it for an object and to bind its aspects. The arrays are built once and
// kept for the life of the process.
#include "ovinterface/OVActionCellAssociation.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSForm.h"

namespace {

using ks::str;
using M = OVActionCellAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSActionCell::class_());
}

// Usable with any action cell, but the default of a form cell only.
float priorityForUseWithObject(Class cls, SEL, id object) {
  if (!ks::asClass<M>(cls)->isUsableWithObject(object)) return 0.0f;
  return ov::association::isInstanceOf(object, KSFormCell::class_()) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVCellAssoc">(); }

}  // namespace

KS_CLASS_DEFINITION(OVActionCellAssociation, OVGenericControlAssociation);
KS_REGISTER_CLASS(OVActionCellAssociation, {},
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                  });
