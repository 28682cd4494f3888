// VLHTMLStaticForm, the class a static FORM tag is built by, and
// VLHTMLStaticGroup, a list of elements without a tag of its own: the root
// of every template and the content of every dynamic element.
//
// A FORM tag with an ACTION stays static (METHOD="POST" added when none is
// given) and marks the context as inside a form while its content runs; it
// is never flattened into its parent, so it keeps a child number of its
// own. Without an ACTION it becomes a VLForm whose attributes are
// constants.
#pragma once

#include "velora/pages/templates/VLHTMLStaticElement.h"

struct VLHTMLStaticForm : VLHTMLStaticElement {
  KS_CLASS_FACE(VLHTMLStaticForm)
};

struct VLHTMLStaticGroup : VLHTMLStaticElement {
  KS_CLASS_FACE(VLHTMLStaticGroup)

  // Static members are flattened, the others become children; errors are
  // raised again as "VLHTMLStaticGroup: <reason>" under their own name.
  VLHTMLStaticGroup* initWithContentElements(KSArray* content) {
    return ks::send<VLHTMLStaticGroup*>(this, ks::sel<"initWithContentElements:">(), content);
  }
};
