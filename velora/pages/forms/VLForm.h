// VLForm writes a FORM and decides in each request whether it is the form
// the browser submitted (the request's sender ID is its element ID). While
// it walks its controls it sets the context's marks they read: in a form,
// form submitted, multiple-submit form, action invoked. Its action is the
// page's component action, a direct action ("actionClass",
// "directActionName") or a URL ("href"); "queryDictionary" and "?key"
// bindings come back as hidden fields written right before </FORM>.
//
//   Order: VLForm { action = save; multipleSubmit = YES; ?item = item.id; }
//
// A form whose method is POST (the default) counts as submitted only by a
// POST request: a GET naming its element takes no values and runs no
// action, and the page is answered. Otherwise a link, or a form of another
// site sent with the browser's cookie, would act as a submission.
//
// A hidden "vlsid" field only ever carries the ID of the context's own
// session, never one a request brought: a crafted link must not plant a
// session ID in the submissions that follow.
#pragma once

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

struct KSMutableDictionary;

struct VLForm : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLForm)

  VLAssociation* _action;
  VLAssociation* _href;
  VLAssociation* _multipleSubmit;
  VLAssociation* _actionClass;
  VLAssociation* _directActionName;
  VLAssociation* _queryDictionary;
  KSDictionary* _otherQueryAssociations;  // by key without its "?"; nil when none
  VLAssociation* _method;                 // the "method" attribute's binding (also written by the base)

  KSMutableDictionary* _computeQueryDictionaryInContext(VLContext* context) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_computeQueryDictionaryInContext:">(), context);
  }
  void _appendHiddenFieldsToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendHiddenFieldsToResponse:inContext:">(), response, context);
  }
  void _appendCGIActionToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendCGIActionToResponse:inContext:">(), response, context);
  }
};
