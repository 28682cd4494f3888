// VLComponentReference stands, in a template, for an instance of another
// component at that place. On every phase it finds the child its parent
// keeps under the context's element ID (making, storing and waking it on
// the first visit), gives it parent, bindings and content, pulls the bound
// values down, runs the phase in the child and pushes the values back up.
// The element ID is left as it is, so the child's elements number on below
// the reference's own. Like every element it is shared by all instances of
// its parent component and keeps nothing of a request.
//
// VLComponentContent, placed in the child's own template, runs the content
// the parent wrote between the child's tags, in the parent.
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct KSArray;
struct VLComponent;

struct VLComponentReference : VLDynamicElement {
  KS_CLASS_FACE(VLComponentReference)

  KSString* _name;
  KSArray* _keys;          // binding names, in the declaration's enumeration order
  KSArray* _associations;  // at the same indexes
  VLElement* _contentElement;

  KS_INIT_AS_FACE(VLDynamicElement, initWithName_associations_template)
  VLComponentReference* initWithName_associations(KSString* name, KSDictionary* associations) {
    return ks::send<VLComponentReference*>(this, ks::sel<"initWithName:associations:">(), name, associations);
  }
  void _pushComponentInContext(VLContext* context) {
    ks::send<void>(this, ks::sel<"_pushComponentInContext:">(), context);
  }
  void _popComponentFromContext(VLContext* context) {
    ks::send<void>(this, ks::sel<"_popComponentFromContext:">(), context);
  }
};

struct VLComponentContent : VLDynamicElement {
  KS_CLASS_FACE(VLComponentContent)
};
