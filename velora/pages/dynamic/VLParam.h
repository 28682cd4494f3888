// VLParam writes an applet's PARAM tag: its value is the "value"
// binding's (or, with a target, the target's value for a key), or the
// component action URL of its "action". With treatNilValueAsVLNull a
// string goes in property-list form and nil as the bare VLNull, as the
// client-side applets read them; every value is escaped in double
// quotes. VLApplet makes them for its client-side bindings; a template
// may declare them too.
//
//   Speed: VLParam { name = "speed"; value = speed; }
//   <PARAM name="speed" value = "12">
#pragma once

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

struct VLParam : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLParam)

  VLAssociation* action;     // nil when not bound
  VLAssociation* _value;     // nil when not bound
  BOOL _treatNilValueAsVLNull;
  id _target;                // nil: the value comes from "value"
  KSString* _targetKey;

  VLParam* initWithName_associations_contentElements_target_key_treatNilValueAsVLNull(
      KSString* name, KSDictionary* associations, KSArray* content, id target, KSString* key, BOOL flag) {
    return ks::send<VLParam*>(
        this, ks::sel<"initWithName:associations:contentElements:target:key:treatNilValueAsVLNull:">(), name,
        associations, content, target, key, flag);
  }
  id valueInComponent(id component) { return ks::send<id>(this, ks::sel<"valueInComponent:">(), component); }
};
