// VLHyperlink writes an anchor around its content whose href is, by the
// first binding present: a direct action ("directActionName",
// "actionClass"), a component action of the page ("action", or
// "pageName" to create a page), a URL ("href", relative ones completed
// from the component's resources) or a fragment of the page. "?key"
// bindings add query values; the other bindings are attributes. Every
// URL and value goes through attribute escaping. When the sender ID names
// the link, its action runs; a disabled link writes its content without
// the anchor and answers a no-content element when clicked anyway.
// VLActionURL writes only the URL, for attribute values and scripts.
//
//   Next: VLHyperlink { action = nextPage; string = "Next"; ?page = number; }
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct KSMutableDictionary;

struct VLHyperlink : VLDynamicElement {
  KS_CLASS_FACE(VLHyperlink)

  VLAssociation* _action;
  VLAssociation* _string;
  VLAssociation* _pageName;
  VLAssociation* _href;
  VLAssociation* _disabled;
  VLAssociation* _fragmentIdentifier;
  VLAssociation* _queryDictionary;
  VLAssociation* _actionClass;
  VLAssociation* _directActionName;
  KSDictionary* _otherQueryAssociations;  // key without its "?"; nil when none
  KSDictionary* _otherAssociations;       // written as attributes; nil when none
  VLElement* _children;

  KSMutableDictionary* _computeQueryDictionaryInContext(VLContext* context) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_computeQueryDictionaryInContext:">(), context);
  }
  KSString* _computeActionStringInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_computeActionStringInContext:">(), context);
  }
};

struct VLActionURL : VLHyperlink {
  KS_CLASS_FACE(VLActionURL)
};

// Shared with the forms, which target the same URLs.
namespace vl {

// The value of a direct-action binding ("actionClass" or
// "directActionName", named by key), which must be a string.
KSString* directActionBindingValue(VLAssociation* association, KSString* key, VLContext* context);

// The direct action's name from those two bindings (either may be nil):
// the name alone for the class "DirectAction", else "class/name", or the
// one that is bound; raises when neither is.
KSString* directActionString(VLAssociation* actionClass, VLAssociation* directActionName, VLContext* context);

// The text as a URL: a relative one that is no fragment is completed from
// the context's component's resources, else from its base URL.
KSString* resolvedURL(KSString* text, VLContext* context);

// The "_appendCGIActionURLToResponse:inContext:" method of the elements
// that target direct actions: writes, attribute-escaped, the URL of the
// action and query their own methods compute.
void appendDirectActionURL(id self, SEL, VLResponse* response, VLContext* context);

// The query values of a link or form: a mutable copy of queryDictionary's
// value (empty when unbound or nil), the ID of the context's own session
// under "vlsid" when withSession, then each "?key" binding's value, a nil
// one removing its key.
KSMutableDictionary* queryValues(VLAssociation* queryDictionary, KSDictionary* otherQueryAssociations,
                                 bool withSession, VLContext* context);

}  // namespace vl
