// VLSwitchComponent shows the subcomponent or dynamic element whose name
// its "VLComponentName" (or "_componentName") binding gives at request
// time, built once per name with the switch's other bindings and content
// and kept for the switch's life. The phases run one element-ID
// component deeper, the name percent-encoded like a repetition's
// identifier.
//
//   Panel: VLSwitchComponent { VLComponentName = panelName; item = item; }
#pragma once

#include <mutex>

#include "velora/pages/elements/VLDynamicElement.h"

struct KSMutableDictionary;

struct VLSwitchComponent : VLDynamicElement {
  KS_CLASS_FACE(VLSwitchComponent)

  VLAssociation* componentName;
  KSDictionary* componentAttributes;
  VLElement* template_;
  KSMutableDictionary* componentCache;  // name -> element, under _lock
  std::mutex* _lock;

  // The element for name, built on first use.
  id _realComponentWithName_inContext(KSString* name, VLContext* context) {
    return ks::send<id>(this, ks::sel<"_realComponentWithName:inContext:">(), name, context);
  }
};
