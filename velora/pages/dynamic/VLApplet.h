// VLApplet writes an applet tag (APPLET with its attributes, content and
// PARAM children), its code base and archives resolved by the
// application. Declared with "associationClass", it becomes a client-side
// component: every other binding (but the tag's own: code, codebase,
// name, width, height, align, alt, hspace, vspace, object) travels to the
// applet as a parameter "VLKey.<binding>", the applet sends values back
// (form values "<element ID>.<binding>") and runs actions
// ("VLRemoteInvocationAction" naming a binding) through requests of its
// own, which the element answers with one update line per value changed
// (and always "target"):
//
//    1.3.speed = 12;
//
// The client-side applets of one page are coordinated by one group
// controller applet, written after the last of them by their
// VLAppletResponseFaults. Client-side mode keeps, per component, the
// values the applet knows, so it is refused when the application handles
// requests concurrently. The element ID, action URL and context ID the
// parameters carry are those of the rendering in progress on the calling
// thread, never kept on the shared element.
//
//   Dial: VLApplet { code = "Dial.class"; associationClass = "DialAssociation"; speed = speed; }
#pragma once

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

struct KSMutableDictionary;
struct VLParam;

// Parameter names and form keys of the client-side applets.
extern KSString* const VLNull;                    // "VLNull": stands for nil both ways
extern KSString* const VLKey;                     // "VLKey": VLKey.<binding> names a client-side binding
extern KSString* const VLAssociationClass;        // "VLAssociationClass"
extern KSString* const VLAssociationElementID;    // "VLAssociationElementID"
extern KSString* const VLActionURLParameter;      // "VLActionURL" (the C++ name VLActionURL is the element's)
extern KSString* const VLAssociationContextID;    // "VLAssociationContextID"
extern KSString* const VLRemoteInvocationAction;  // "VLRemoteInvocationAction"
extern KSString* const VLTargetKey;               // "target": sent in every update

struct VLApplet : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLApplet)

  KSMutableDictionary* _clientSideAttributes;  // lower-cased binding -> VLAssociation; nil when plain
  KSMutableDictionary* _snapshots;  // component's _uniqueID -> (binding -> value the applet knows, or VLNull)
  VLAssociation* _archive;
  VLAssociation* _archiveNames;
  VLAssociation* _agcArchive;
  VLAssociation* _agcArchiveNames;
  VLAssociation* _codeBase;
  KSMutableArray* _observedDefinitions;  // the component definitions it observes

  // Of the rendering of this element in progress on this thread; nil
  // outside one.
  KSString* elementID() { return ks::send<KSString*>(this, ks::sel<"elementID">()); }
  KSString* url() { return ks::send<KSString*>(this, ks::sel<"url">()); }
  KSString* contextID() { return ks::send<KSString*>(this, ks::sel<"contextID">()); }

  // A new autoreleased PARAM named by name, its value from value or (with
  // a target) the target's value for key.
  VLParam* paramWithName_value_target_key_treatNilValueAsVLNull(VLAssociation* name, VLAssociation* value, id target,
                                                                KSString* key, BOOL flag) {
    return ks::send<VLParam*>(this, ks::sel<"paramWithName:value:target:key:treatNilValueAsVLNull:">(), name, value,
                              target, key, flag);
  }
};

// What the parameters of a client-side applet read the rendering through:
// answers the applet's elementID, url and contextID without holding the
// applet (which holds the parameters).
struct VLAppletRendering : KSObject {
  KS_CLASS_FACE(VLAppletRendering)
  VLApplet* _applet;  // not retained
};

namespace vl {

// The URL of the archive "WebServerResources/Java/<name>.jar" of the
// framework of that name, else of the application.
KSString* _urlForArchiveNamed(KSString* name, VLContext* context);

// Makes text (or nil) the group controller's archive attribute for the
// response: the controller of that response's client-side applets writes it.
void _setLastAgcArchiveString(VLResponse* response, KSString* text);

}  // namespace vl
