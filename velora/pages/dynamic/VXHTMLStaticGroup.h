// VXHTMLStaticGroup, a plain container for libraries that build element
// trees in code: it passes each request phase to its children in order,
// each child one element-ID level below the group (".0", ".1", ...).
//
//   VXHTMLStaticGroup* g = VXHTMLStaticGroup::class_()->alloc()->initWithContentElements(children);
#pragma once

#include "velora/pages/elements/VLElement.h"

struct VXHTMLStaticGroup : VLElement {
  KS_CLASS_FACE(VXHTMLStaticGroup)

  KSArray* _children_;  // _children, an immutable copy

  VXHTMLStaticGroup* initWithContentElements(KSArray* children) {
    return ks::send<VXHTMLStaticGroup*>(this, ks::sel<"initWithContentElements:">(), children);
  }
  KSArray* _children() { return ks::send<KSArray*>(this, ks::sel<"_children">()); }
};
