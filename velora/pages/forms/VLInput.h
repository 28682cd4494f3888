// VLInput, the base of every form control: it keeps the "disabled",
// "name" and "value" bindings, names the control's form field (the
// "name" binding's text, else the element ID) and takes one submitted
// value back, only while its form is the one submitted (the mark the
// enclosing VLForm sets). It writes " disabled", the value and the name
// after the tag's other attributes:
//
//   <INPUT type=text size=10 disabled value="a&quot;b" name="0.3.1">
//
// The family's initialisers share vl::buildInput: a failure reaches the
// caller with every level's class name in front of the first reason, and
// the half-built element is released once, by the level that failed.
#pragma once

#include <functional>
#include <initializer_list>

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

struct KSMutableDictionary;

struct VLInput : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLInput)

  VLAssociation* _disabled;
  VLAssociation* _name;
  VLAssociation* _value;

  BOOL disabledInContext(VLContext* context) { return ks::send<BOOL>(this, ks::sel<"disabledInContext:">(), context); }
  KSString* nameInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"nameInContext:">(), context);
  }
  void _appendValueToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendValueToResponse:inContext:">(), response, context);
  }
  void _appendNameToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendNameToResponse:inContext:">(), response, context);
  }
};

namespace vl {

// Runs an initialiser of the family: before (checks made before the
// superclass is initialised; may be empty), then superInit, which calls
// the superclass's initialiser and answers its result (a nil answer
// raises KSGenericException with superFailure), then check, which keeps
// and checks the class's own bindings. Any exception is raised again under its name with
// "<className>: " before its reason, after releasing self unless the
// superclass's initialiser raised or answered nil (it released self then).
id buildInput(id self, KSString* className, KSString* superFailure, const std::function<id()>& superInit,
              const std::function<void()>& check, const std::function<void()>& before = {});

// The binding under key in associations, or nil.
VLAssociation* bindingFor(KSDictionary* associations, KSString* key);

// A new autoreleased mutable copy of associations with a constant under
// "type" (none when type is nil) and without the keys given.
KSMutableDictionary* inputAssociations(KSDictionary* associations, KSString* type,
                                       std::initializer_list<KSString*> removed);

// The current component of the context, as the associations take it.
id componentIn(VLContext* context);

// Whether input takes its submitted values now: it is not disabled and
// its form is the one submitted.
bool takesValues(VLInput* input, VLContext* context);

}  // namespace vl
