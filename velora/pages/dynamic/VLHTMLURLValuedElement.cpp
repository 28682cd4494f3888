// The methods of VLHTMLURLValuedElement.
#include "velora/pages/dynamic/VLHTMLURLValuedElement.h"

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/VLHyperlink.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLValuedElementData.h"

namespace {

using ks::sel;
using ks::str;
using Element = VLHTMLURLValuedElement;

id componentOf(VLContext* context) { return reinterpret_cast<id>(context->component()); }

KSString* textIn(VLAssociation* association, VLContext* context) {
  id value = association ? association->valueInComponent(componentOf(context)) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

VLAssociation* binding(KSDictionary* associations, KSString* key) {
  return associations ? ks::as<VLAssociation>(associations->objectForKey(key)) : nil;
}

// ---- Building.

void check(Element* self) {
  KSString* cls = KSStringFromClass(self->isa);
  bool src = self->_src, value = self->_value, page = self->_pageName, file = self->_filename, data = self->_data;
  if (file) {
    if (src || page || value || data)
      ks::raise(KSGenericException, "%@ can't have filename and src, pageName, data or value.", cls);
  } else if (data) {
    if (src || page || value) ks::raise(KSGenericException, "%@ can't have data and src, pageName, or value.", cls);
    if (!self->_mimeType) ks::raise(KSGenericException, "%@ missing type when data is specified.", cls);
  } else if ((page && (src || value)) || (src && value) ||
             !(page || value || src || self->_directActionName || self->_actionClass)) {
    ks::raise(KSGenericException,
              "%@ missing directActionName and/or actionClassName, filename, or pageName and src, or pageName and "
              "value, or src and value specified.",
              cls);
  }
}

Element* init(Element* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  bool handedOver = false;  // the base releases the element when it fails
  KS_DURING
    KSMutableDictionary* rest = associations ? KSAutorelease(associations->mutableCopy())
                                             : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    KSString* urlKey = self->urlAttributeName();
    KSString* valueKey = self->valueAttributeName();
    for (KSString* key : {urlKey, valueKey, VLHTMLFileNameAttribute, VLHTMLFrameworkAttribute, VLHTMLDataAttribute,
                          VLHTMLMIMETypeAttribute, VLHTMLKeyAttribute, VLHTMLQueryDictionaryAttribute,
                          VLHTMLActionClassAttribute, VLHTMLDirectActionNameAttribute})
      rest->removeObjectForKey(key);
    vl::removeObjectForCaseInsensitiveKey(rest, VLHTMLPageNameAttribute);
    KSDictionary* queries = rest->_extractObjectsForKeysWithPrefix_removePrefix(str<"?">(), YES);
    if (queries && queries->count()) self->_otherQueryAssociations = ks::as<KSDictionary>(queries->copy());
    self->_src = KSRetain(binding(associations, urlKey));
    self->_value = KSRetain(binding(associations, valueKey));
    self->_pageName = KSRetain(
        associations ? ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(associations, VLHTMLPageNameAttribute))
                     : nil);
    self->_filename = KSRetain(binding(associations, VLHTMLFileNameAttribute));
    self->_framework = KSRetain(binding(associations, VLHTMLFrameworkAttribute));
    self->_data = KSRetain(binding(associations, VLHTMLDataAttribute));
    self->_mimeType = KSRetain(binding(associations, VLHTMLMIMETypeAttribute));
    self->_key = KSRetain(binding(associations, VLHTMLKeyAttribute));
    self->_queryDictionary = KSRetain(binding(associations, VLHTMLQueryDictionaryAttribute));
    self->_actionClass = KSRetain(binding(associations, VLHTMLActionClassAttribute));
    self->_directActionName = KSRetain(binding(associations, VLHTMLDirectActionNameAttribute));
    check(self);
    handedOver = true;
    if (!self->initWithName_attributeAssociations_contentElements(name, rest, content))
      ks::raise(KSGenericException, "Superclass initialization.");
  KS_HANDLER
    if (!handedOver) self->release();
    ks::raise(localException->name(), "VLHTMLURLValuedElement: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(Element* self, SEL cmd) {
  for (VLAssociation* a : {self->_src, self->_value, self->_pageName, self->_filename, self->_framework, self->_data,
                           self->_mimeType, self->_key, self->_actionClass, self->_directActionName,
                           self->_queryDictionary})
    KSRelease(a);
  KSRelease(self->_otherQueryAssociations);
  ks::sendSuper<void>(&Element::_obrt_class, self, cmd);
}

const void* at(VLAssociation* a) { return a; }

KSString* description(Element* self, SEL cmd) {
  return ks::format(
      "<%@ src: 0x%x value: 0x%x pageName: 0x%x fileName: 0x%x framework: 0x%x data: 0x%x mimeType: 0x%x key: 0x%x>",
      ks::sendSuper<KSString*>(&Element::_obrt_class, self, cmd), at(self->_src), at(self->_value),
      at(self->_pageName), at(self->_filename), at(self->_framework), at(self->_data), at(self->_mimeType),
      at(self->_key));
}

BOOL yes(Class, SEL) { return YES; }

KSString* urlAttributeName(Element* self, SEL) {
  ks::raise(KSGenericException, "%@ must implement urlAttributeName.", KSStringFromClass(self->isa));
}
KSString* valueAttributeName(Element* self, SEL) {
  ks::raise(KSGenericException, "%@ must implement valueAttributeName.", KSStringFromClass(self->isa));
}

// ---- The URL.

KSString* frameworkName(Element* self, SEL, VLContext* context) {
  if (!self->_framework) return ks::send<KSString*>(componentOf(context), sel<"frameworkName">());
  KSString* name = textIn(self->_framework, context);
  return name && name->caseInsensitiveCompare(str<"app">()) == KSOrderedSame ? nil : name;
}

KSMutableDictionary* queryDictionary(Element* self, SEL, VLContext* context) {
  return vl::queryValues(self->_queryDictionary, self->_otherQueryAssociations,
                         self->_directActionName || self->_actionClass, context);
}

// As a hyperlink names its direct action, without the fragment.
KSString* actionString(Element* self, SEL, VLContext* context) {
  return vl::directActionString(self->_actionClass, self->_directActionName, context);
}

void openAttribute(VLResponse* response, KSString* attribute) {
  response->appendContentCharacter(' ');
  response->appendContentString(attribute);
  response->appendContentString(str<"=\"">());
}

void appendOwn(Element* self, SEL, VLResponse* response, VLContext* context) {
  KSString* attribute = self->urlAttributeName();
  if (self->_directActionName || self->_actionClass) {
    openAttribute(response, attribute);
    self->_appendCGIActionURLToResponse_inContext(response, context);
    response->appendContentCharacter('"');
    return;
  }
  if (self->_src) {
    if (KSString* url = textIn(self->_src, context)) {
      openAttribute(response, attribute);
      // Escaped as every bound value is: a quote in it cannot end the attribute.
      response->appendContentHTMLAttributeValue(vl::resolvedURL(url, context));
      response->appendContentCharacter('"');
    }
    return;
  }
  vl::appendComputedURL(self, response, context, attribute);
}

// ---- The second phase.

id invokeAction(Element* self, SEL cmd, VLRequest* request, VLContext* context) {
  KSString* sender = context->senderID();
  if (!sender || !sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID())))
    return ks::sendSuper<id>(&Element::_obrt_class, self, cmd, request, context);
  if (self->_value) return self->_value->valueInComponent(componentOf(context));
  if (KSString* page = textIn(self->_pageName, context))
    return VLApplication::class_()->application()->pageWithName_inContext(page, context);
  return nil;
}

}  // namespace

namespace vl {

VLURLValuedElementData* urlValuedElementData(VLHTMLURLValuedElement* element, VLContext* context) {
  VLResourceManager* resources = VLApplication::class_()->application()->resourceManager();
  KSString* key = textIn(element->_key, context);
  if (key)
    if (VLURLValuedElementData* cached = resources->_cachedDataForKey(key)) return cached;
  id data = element->_data ? element->_data->valueInComponent(componentOf(context)) : nil;
  KSString* type = textIn(element->_mimeType, context);
  if (!data || !type) return nil;
  VLURLValuedElementData* made = KSAutorelease(VLURLValuedElementData::class_()
                                                   ->allocWithZone(element->zone())
                                                   ->initWithData_mimeType_key(ks::as<KSData>(data), type, key));
  resources->_cacheData(made);
  return made;
}

bool appendComputedURL(VLHTMLURLValuedElement* element, VLResponse* response, VLContext* context,
                       KSString* attribute) {
  auto open = [&] {
    if (attribute) openAttribute(response, attribute);
  };
  auto close = [&] {
    if (attribute) response->appendContentCharacter('"');
  };
  if (element->_filename) {
    VLResourceManager* resources = VLApplication::class_()->application()->resourceManager();
    KSString* url = resources->urlForResourceNamed_inFramework_languages_request(
        textIn(element->_filename, context), element->_frameworkNameInContext(context), context->_languages(),
        context->request());
    open();
    response->appendContentHTMLAttributeValue(url);
    close();
    return true;
  }
  if (element->_value || element->_pageName) {
    open();
    response->appendContentHTMLAttributeValue(context->componentActionURL());
    close();
    return true;
  }
  if (element->_data) {
    open();
    // The record writes its URL escaped for the attribute.
    if (VLURLValuedElementData* record = urlValuedElementData(element, context))
      record->appendDataURLToResponse_inContext(response, reinterpret_cast<id>(context));
    else
      response->appendContentString(str<"/ERROR/NOT_FOUND/DYNAMIC_DATA">());
    close();
    return true;
  }
  return false;
}

}  // namespace vl

KS_CLASS_DEFINITION(VLHTMLURLValuedElement, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLHTMLURLValuedElement,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description"), ks::method<urlAttributeName>("urlAttributeName"),
                   ks::method<valueAttributeName>("valueAttributeName")},
                  {ks::method<yes>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLHTMLURLValuedElement, VLRequestHandling,
                     {ks::method<invokeAction>("invokeActionForRequest:inContext:")}, {});
KS_REGISTER_CATEGORY(VLHTMLURLValuedElement, VLAttributeStringGeneration,
                     {ks::method<frameworkName>("_frameworkNameInContext:"),
                      ks::method<queryDictionary>("_computeQueryDictionaryInContext:"),
                      ks::method<actionString>("_computeActionStringInContext:"),
                      ks::method<vl::appendDirectActionURL>("_appendCGIActionURLToResponse:inContext:"),
                      ks::method<appendOwn>("appendVeloraAssociationsToResponse:inContext:")},
                     {});
