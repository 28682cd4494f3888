// VLHTMLURLValuedElement, the base of the elements whose one URL attribute
// the framework computes (an image's src, a body's background), from the
// first of: a direct action ("directActionName", "actionClass", with
// "queryDictionary" and "?key" values), a resource file ("filename" in
// "framework", "app" meaning the application), an action or page
// ("value", "pageName": the browser's request for the URL runs it), a URL
// (the attribute itself, a relative one completed from the component's
// resources), or bytes held in memory ("data" with "mimeType", cached
// under "key" or, without one, served once) that the resource request
// handler serves under "vldata". The URL always goes out escaped, in
// double quotes. Subclasses name the tag and the two attributes.
//
//   Logo: VLImage { filename = "logo.gif"; framework = "app"; }
//   Chart: VLImage { data = chartBytes; mimeType = "image/png"; key = chartKey; }
//   <IMG src="/cgi-bin/Velora.exe/Shop.vla/wr?vldata=k1">
#pragma once

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

struct KSMutableDictionary;
struct VLURLValuedElementData;

struct VLHTMLURLValuedElement : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLHTMLURLValuedElement)

  VLAssociation* _src;
  VLAssociation* _value;
  VLAssociation* _pageName;
  VLAssociation* _filename;
  VLAssociation* _framework;
  VLAssociation* _data;
  VLAssociation* _mimeType;
  VLAssociation* _key;
  VLAssociation* _actionClass;
  VLAssociation* _directActionName;
  VLAssociation* _queryDictionary;
  KSDictionary* _otherQueryAssociations;  // keys without their "?"; nil when none

  KSString* urlAttributeName() { return ks::send<KSString*>(this, ks::sel<"urlAttributeName">()); }
  KSString* valueAttributeName() { return ks::send<KSString*>(this, ks::sel<"valueAttributeName">()); }
  KSString* _frameworkNameInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_frameworkNameInContext:">(), context);
  }
  KSMutableDictionary* _computeQueryDictionaryInContext(VLContext* context) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_computeQueryDictionaryInContext:">(), context);
  }
  KSString* _computeActionStringInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_computeActionStringInContext:">(), context);
  }
  void _appendCGIActionURLToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendCGIActionURLToResponse:inContext:">(), response, context);
  }
};

namespace vl {

// The element's data record: the cached one under the key's text, else a
// new one made of data and mimeType (temporary without a key) and cached;
// nil when data or mimeType is nil and nothing is cached.
VLURLValuedElementData* urlValuedElementData(VLHTMLURLValuedElement* element, VLContext* context);

// The URL of a resource file, of an action or page, or of the data
// record (the "/ERROR/NOT_FOUND/DYNAMIC_DATA" marker without one),
// escaped, as the attribute ` <attribute>="..."` or, for a nil
// attribute, alone; the direct-action and plain-URL cases are the
// caller's. Answers whether one of these cases applied.
bool appendComputedURL(VLHTMLURLValuedElement* element, VLResponse* response, VLContext* context,
                       KSString* attribute);

}  // namespace vl
