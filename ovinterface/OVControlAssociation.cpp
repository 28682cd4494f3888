// OVControlAssociation's description of itself (what the palette reads to
// offer it for an object), and its control: the object itself.
#include "ovinterface/OVControlAssociation.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/KSTextField.h"

namespace {

using ks::str;
using M = OVControlAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSControl::class_());
}

// Usable with any control, but the default of a text field only.
float priorityForUseWithObject(Class cls, SEL, id object) {
  if (!ks::asClass<M>(cls)->isUsableWithObject(object)) return 0.0f;
  return ov::association::isInstanceOf(object, KSTextField::class_()) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVControlAssoc">(); }

// An object that is no control (made by hand, not by the palette) has none.
KSControl* control(M* self, SEL) {
  return ov::association::isInstanceOf(self->_object, KSControl::class_()) ? static_cast<KSControl*>(self->_object)
                                                                           : nil;
}

M* editingAssociation(M* self, SEL) { return self; }

}  // namespace

KS_CLASS_DEFINITION(OVControlAssociation, OVGenericControlAssociation);
KS_REGISTER_CLASS(OVControlAssociation,
                  {
                      ks::method<control>("control"),
                      ks::method<editingAssociation>("editingAssociation"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                  });
