// VLGenericElement writes a start tag whose name ("elementName"),
// presence ("omitTags") and attributes all come from bindings, and can
// take form values ("formValue", "formValues" under "name") and run an
// action ("invokeAction") like a control. VLGenericContainer adds its
// content and the end tag. The tag name must be letters, digits and "-";
// attribute values are escaped. "otherTagString" is written raw by
// design: never bind it to user data.
//
//   Box: VLGenericContainer { elementName = "div"; class = boxClass; }
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct VLGenericElement : VLDynamicElement {
  KS_CLASS_FACE(VLGenericElement)

  VLAssociation* _elementName;
  VLAssociation* _name;
  VLAssociation* _omitTags;
  VLAssociation* _formValue;
  VLAssociation* _formValues;
  VLAssociation* _invokeAction;
  VLAssociation* _elementId;
  VLAssociation* _otherTagString;
  KSDictionary* _otherAssociations;  // written as attributes
  BOOL _hasFormValues;
};

struct VLGenericContainer : VLGenericElement {
  KS_CLASS_FACE(VLGenericContainer)

  VLElement* _children;
};
