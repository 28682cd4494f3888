// The methods of VLDynamicElement: the designated initialiser, which keeps
// nothing of its arguments, and the two helpers every dynamic element uses
// in the current component of the context.
#include "velora/pages/elements/VLDynamicElement.h"

#include "velora/pages/elements/VLAssociation.h"

namespace {

using ks::sel;

VLDynamicElement* initWithNameAssociationsTemplate(VLDynamicElement* self, SEL, KSString*, KSDictionary*,
                                                   VLElement*) {
  return ks::sendSuper<VLDynamicElement*>(&VLDynamicElement::_obrt_class, self, sel<"init">());
}

BOOL evaluateCondition(VLDynamicElement*, SEL, VLAssociation* condition, VLContext* context) {
  id value = condition->valueInComponent(ks::send<id>(context, sel<"component">()));
  if (!value) return NO;
  // Strings, numbers and whatever else answers intValue count by it, so
  // "0", "", "abc" and 0.5 are false; an array, which does not, is true.
  if (ks::rootFace(value)->respondsToSelector(sel<"intValue">())) return ks::send<int>(value, sel<"intValue">()) != 0;
  return YES;
}

BOOL requiresVLF35RequestHandling(VLDynamicElement*, SEL, VLContext* context) {
  return ks::send<BOOL>(ks::send<id>(context, sel<"component">()), sel<"requiresVLF35RequestHandling">());
}

}  // namespace

KS_CLASS_DEFINITION(VLDynamicElement, VLElement);
KS_REGISTER_CLASS(VLDynamicElement,
                  {ks::method<initWithNameAssociationsTemplate>("initWithName:associations:template:"),
                   ks::method<evaluateCondition>("_evaluateCondition:inContext:"),
                   ks::method<requiresVLF35RequestHandling>("_requiresVLF35RequestHandlingInContext:")},
                  {});
