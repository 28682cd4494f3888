// VLDynamicElement, the base of every element a template builds from a
// declaration (name, bindings, child template). Subclasses take the
// bindings they use out of the declaration's dictionary in their
// initialiser and keep them; the base keeps nothing, and, like every
// element, a dynamic element never changes once built.
//
//   BOOL shown = element->_evaluateCondition_inContext(condition, context);
#pragma once

#include "velora/pages/elements/VLElement.h"

struct VLAssociation;

struct VLDynamicElement : VLElement {
  KS_CLASS_FACE(VLDynamicElement)

  // The designated initialiser of every dynamic element: the template
  // reader passes the class name, the declaration's bindings (binding name
  // to VLAssociation) and the children wrapped in one element (or nil).
  // The base keeps none of them.
  VLDynamicElement* initWithName_associations_template(KSString* name, KSDictionary* associations,
                                                       VLElement* contents) {
    return ks::send<VLDynamicElement*>(this, ks::sel<"initWithName:associations:template:">(), name, associations,
                                       contents);
  }
  // The association's value in the context's current component as a
  // condition: nil is false, a value answering intValue is true when that
  // is not 0, any other value is true.
  BOOL _evaluateCondition_inContext(VLAssociation* condition, VLContext* context) {
    return ks::send<BOOL>(this, ks::sel<"_evaluateCondition:inContext:">(), condition, context);
  }
  // Whether the context's current component asks for 3.5-compatible
  // request handling.
  BOOL _requiresVLF35RequestHandlingInContext(VLContext* context) {
    return ks::send<BOOL>(this, ks::sel<"_requiresVLF35RequestHandlingInContext:">(), context);
  }
};
