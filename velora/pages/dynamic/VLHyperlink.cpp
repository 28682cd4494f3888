// The methods of VLHyperlink and VLActionURL.
#include "velora/pages/dynamic/VLHyperlink.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/VLRedirectionElement.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "runtime/obrt.h"

namespace vl {

KSString* directActionBindingValue(VLAssociation* association, KSString* key, VLContext* context) {
  id value = association->valueInComponent(reinterpret_cast<id>(context->component()));
  if (!value || !ks::rootFace(value)->isKindOfClass(KSString::class_()))
    ks::raise(KSGenericException, "Value for attribute named \"%@\" must be a string.  Received %@", key, value);
  return ks::as<KSString>(value);
}

KSString* directActionString(VLAssociation* actionClass, VLAssociation* directActionName, VLContext* context) {
  KSString* cls = actionClass ? directActionBindingValue(actionClass, VLHTMLActionClassAttribute, context) : nil;
  KSString* name =
      directActionName ? directActionBindingValue(directActionName, VLHTMLDirectActionNameAttribute, context) : nil;
  if (cls && name) return cls->isEqualToString(ks::str<"DirectAction">()) ? name : ks::format("%@/%@", cls, name);
  if (cls || name) return cls ? cls : name;
  ks::raise(KSGenericException, "Cannot gernate url without an actionClass or directActionName.");
}

KSString* resolvedURL(KSString* text, VLContext* context) {
  if (!text->isRelativeURL() || text->isFragmentURL()) return text;
  id p = reinterpret_cast<id>(context->component());
  if (auto* found = ks::send<KSString*>(p, ks::sel<"urlForResourceNamed:ofType:">(), text, static_cast<KSString*>(nil)))
    return found;
  return ks::format("%@/%@", ks::send<KSString*>(p, ks::sel<"baseURL">()), text);
}

void appendDirectActionURL(id self, SEL, VLResponse* response, VLContext* context) {
  KSString* action = ks::send<KSString*>(self, ks::sel<"_computeActionStringInContext:">(), context);
  auto* query = ks::send<KSMutableDictionary*>(self, ks::sel<"_computeQueryDictionaryInContext:">(), context);
  response->appendContentHTMLAttributeValue(context->directActionURLForActionNamed_queryDictionary(action, query));
}

KSMutableDictionary* queryValues(VLAssociation* queryDictionary, KSDictionary* otherQueryAssociations,
                                 bool withSession, VLContext* context) {
  id p = reinterpret_cast<id>(context->component());
  auto* given = queryDictionary ? ks::as<KSDictionary>(queryDictionary->valueInComponent(p)) : nil;
  KSMutableDictionary* query = given ? KSAutorelease(given->mutableCopy())
                                     : KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  if (withSession)
    if (VLSession* session = context->_session())
      if (KSString* sessionID = session->sessionID()) query->setObject_forKey(sessionID, VLRequestValueSessionID);
  if (KSDictionary* others = otherQueryAssociations) {
    KSEnumerator* keys = others->keyEnumerator();
    while (id key = keys->nextObject()) {
      id value = ks::as<VLAssociation>(others->objectForKey(key))->valueInComponent(p);
      if (value) query->setObject_forKey(value, key);
      else query->removeObjectForKey(key);
    }
  }
  return query;
}

}  // namespace vl

namespace {

using ks::sel;
using ks::str;
using Link = VLHyperlink;

VLAssociation* binding(KSDictionary* associations, KSString* key) {
  return ks::as<VLAssociation>(associations->objectForKey(key));
}

Link* init(Link* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  KS_DURING
    self->_children = KSRetain(contents);
    KSMutableDictionary* rest = KSAutorelease(associations->mutableCopy());
    for (KSString* key : {VLHTMLActionAttribute, VLHTMLStringAttribute, VLHTMLHrefAttribute, VLHTMLDisabledAttribute,
                          VLHTMLQueryDictionaryAttribute, VLHTMLActionClassAttribute, VLHTMLDirectActionNameAttribute})
      rest->removeObjectForKey(key);
    vl::removeObjectForCaseInsensitiveKey(rest, VLHTMLPageNameAttribute);
    vl::removeObjectForCaseInsensitiveKey(rest, VLHTMLFragmentIdentifierAttribute);
    KSDictionary* queries = rest->_extractObjectsForKeysWithPrefix_removePrefix(str<"?">(), YES);
    if (queries && queries->count()) self->_otherQueryAssociations = ks::as<KSDictionary>(queries->copy());
    self->_action = KSRetain(binding(associations, VLHTMLActionAttribute));
    self->_string = KSRetain(binding(associations, VLHTMLStringAttribute));
    self->_href = KSRetain(binding(associations, VLHTMLHrefAttribute));
    self->_disabled = KSRetain(binding(associations, VLHTMLDisabledAttribute));
    self->_queryDictionary = KSRetain(binding(associations, VLHTMLQueryDictionaryAttribute));
    self->_actionClass = KSRetain(binding(associations, VLHTMLActionClassAttribute));
    self->_directActionName = KSRetain(binding(associations, VLHTMLDirectActionNameAttribute));
    self->_pageName =
        KSRetain(ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(associations, VLHTMLPageNameAttribute)));
    self->_fragmentIdentifier = KSRetain(
        ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(associations, VLHTMLFragmentIdentifierAttribute)));
    if (rest->count()) self->_otherAssociations = ks::as<KSDictionary>(rest->copy());
    bool action = self->_action, href = self->_href, page = self->_pageName, direct = self->_directActionName,
         cls = self->_actionClass;
    if (!action && !href && !page && !associations->objectForKey(VLHTMLNameAttribute) && !self->_fragmentIdentifier &&
        !direct && !cls)
      ks::raise(KSGenericException, "Missing required attribute: '%@' or '%@' or '%@' or '%@' or '%@' or '%@'",
                VLHTMLActionAttribute, VLHTMLHrefAttribute, VLHTMLPageNameAttribute, VLHTMLNameAttribute,
                VLHTMLDirectActionNameAttribute, VLHTMLActionClassAttribute);
    if ((action && href) || (action && page) || (href && page) || (action && direct) || (href && direct) ||
        (page && direct) || (action && cls))
      ks::raise(KSGenericException, "At least two of these conflicting attributes are present: '%@', '%@', '%@', '%@', '%@'.",
                VLHTMLActionAttribute, VLHTMLHrefAttribute, VLHTMLPageNameAttribute, VLHTMLDirectActionNameAttribute,
                VLHTMLActionClassAttribute);
    if (action && self->_action->isValueConstant())
      ks::raise(KSGenericException, "'%@' is a constant.", VLHTMLActionAttribute);
    id root = ks::sendSuper<id>(&Link::_obrt_class, self, sel<"initWithName:associations:template:">(), name,
                                static_cast<KSDictionary*>(nil), static_cast<VLElement*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLHyperlink: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(Link* self, SEL cmd) {
  for (VLAssociation* a : {self->_action, self->_string, self->_pageName, self->_href, self->_disabled,
                           self->_fragmentIdentifier, self->_queryDictionary, self->_actionClass,
                           self->_directActionName})
    KSRelease(a);
  KSRelease(self->_otherQueryAssociations);
  KSRelease(self->_otherAssociations);
  KSRelease(self->_children);
  ks::sendSuper<void>(&Link::_obrt_class, self, cmd);
}

KSString* description(Link* self, SEL) {
  auto at = [](VLAssociation* a) { return static_cast<const void*>(a); };
  return ks::format(
      "<%@ action: %@ string: 0x%x href: 0x%x pageName: 0x%x directActionName: 0x%x actionClass: 0x%x "
      "fragmentIdentifier: 0x%x disabled: 0x%x>",
      ks::rootFace(ks::classAsObject(self->isa))->description(),
      self->_action ? ks::rootFace(self->_action)->description() : str<"nil">(), at(self->_string), at(self->_href),
      at(self->_pageName), at(self->_directActionName), at(self->_actionClass), at(self->_fragmentIdentifier),
      at(self->_disabled));
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

KSString* describedValue(VLAssociation* association, VLContext* context) {
  id value = association ? association->valueInComponent(component(context)) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

KSString* actionString(Link* self, SEL, VLContext* context) {
  KSString* action = vl::directActionString(self->_actionClass, self->_directActionName, context);
  if (KSString* fragment = describedValue(self->_fragmentIdentifier, context))
    action = ks::format("%@#%@", action, fragment);
  return action;
}

KSMutableDictionary* queryDictionary(Link* self, SEL, VLContext* context) {
  return vl::queryValues(self->_queryDictionary, self->_otherQueryAssociations,
                         self->_directActionName || self->_actionClass, context);
}

// Whether the query the link computes is empty for certain: it binds no
// query values, names no direct action (whose query takes the session ID)
// and computes its query with this class's own method.
bool hasNoQuery(Link* self) {
  if (self->_queryDictionary || self->_otherQueryAssociations || self->_directActionName || self->_actionClass)
    return false;
  IMP computes = class_lookupMethod(self->isa, sel<"_computeQueryDictionaryInContext:">());
  return computes == reinterpret_cast<IMP>(queryDictionary);
}

KSString* queryString(Link* self, VLContext* context) {
  if (hasNoQuery(self)) return str<"">();
  KSMutableDictionary* query = self->_computeQueryDictionaryInContext(context);
  return query->count() ? ks::format("?%@", query->_encodeAsCGIFormValues()) : str<"">();
}

KSString* fragmentSuffix(Link* self, VLContext* context) {
  KSString* fragment = describedValue(self->_fragmentIdentifier, context);
  return fragment ? ks::format("#%@", fragment) : str<"">();
}

// The link's URL unescaped, or nil when it has none; good until the
// context makes its next URL.
KSString* targetURL(Link* self, VLContext* context) {
  if (self->_directActionName || self->_actionClass)
    return context->directActionURLForActionNamed_queryDictionary(self->_computeActionStringInContext(context),
                                                                  self->_computeQueryDictionaryInContext(context));
  if (self->_action || self->_pageName) {
    KSString* fragment = fragmentSuffix(self, context);
    KSString* query = queryString(self, context);
    // The context's URL object serves as it stands when nothing follows it:
    // the caller writes it at once, before the next URL is asked for.
    if (!fragment->length() && !query->length()) return context->componentActionURL();
    return ks::format("%@%@%@", context->componentActionURL(), fragment, query);
  }
  if (KSString* href = describedValue(self->_href, context))
    return ks::format("%@%@%@", vl::resolvedURL(href, context), fragmentSuffix(self, context), queryString(self, context));
  if (KSString* fragment = describedValue(self->_fragmentIdentifier, context))
    return ks::format("#%@%@", fragment, queryString(self, context));
  return nil;
}

// Whether the link's URL is the context's component action URL and no
// more: no fragment or query follows it.
bool componentURLAlone(Link* self) {
  return (self->_action || self->_pageName) && !self->_directActionName && !self->_actionClass &&
         !self->_fragmentIdentifier && hasNoQuery(self);
}

void appendQuery(Link* self, SEL, VLResponse* response, VLContext* context) {
  response->appendContentHTMLAttributeValue(queryString(self, context));
}

// One of the link's constant texts.
template <ks::FixedString Text>
vl::ASCIIText constant() {
  return {str<Text>(), Text.data, static_cast<uint32_t>(Text.length)};
}

// Writes one of the link's constant texts, as appendContentString: would.
template <ks::FixedString Text>
void appendConstant(VLResponse* response) {
  vl::appendASCIIText(response, str<Text>(), Text.data, static_cast<uint32_t>(Text.length));
}

bool disabled(Link* self, VLContext* context) {
  return self->_disabled && self->_evaluateCondition_inContext(self->_disabled, context);
}

void appendLink(Link* self, SEL, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  bool off = disabled(self, context);
  if (!off) {
    KSDictionary* others = self->_otherAssociations;
    bool alone = componentURLAlone(self);
    KSString* url = alone ? nil : targetURL(self, context);
    // The constant texts around the URL go as one append where they meet.
    if (alone) {
      if (others) vl::appendComponentActionURL(context, response, constant<"<A href=\"">(), constant<"\"">());
      else vl::appendComponentActionURL(context, response, constant<"<A href=\"">(), constant<"\">">());
    } else if (url) {
      appendConstant<"<A href=\"">(response);
      response->appendContentHTMLAttributeValue(url);
      if (others) appendConstant<"\"">(response);
      else appendConstant<"\">">(response);
    } else if (others) {
      appendConstant<"<A ">(response);
    } else {
      appendConstant<"<A >">(response);
    }
    if (others) {
      KSEnumerator* keys = others->keyEnumerator();
      while (KSString* key = ks::as<KSString>(keys->nextObject())) {
        KSString* value = describedValue(ks::as<VLAssociation>(others->objectForKey(key)), context);
        response->appendContentCharacter(' ');
        response->appendContentString(key);
        response->appendContentString(str<"=\"">());
        if (value) response->appendContentHTMLAttributeValue(value);
        response->appendContentCharacter('"');
      }
      response->appendContentCharacter('>');
    }
  }
  if (self->_children) self->_children->appendToResponse_inContext(response, context);
  if (KSString* text = describedValue(self->_string, context)) response->appendContentHTMLString(text);
  if (!off) appendConstant<"</a>">(response);
}

bool named(VLContext* context) {
  KSString* sender = context->senderID();
  return sender && sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID()));
}

id invokeAction(Link* self, SEL, VLRequest*, VLContext* context) {
  if (!named(context)) return nil;
  if (disabled(self, context)) return VLNoContentElement::class_()->element();
  id result = nil;
  if (self->_action) {
    result = self->_action->valueInComponent(component(context));
  } else if (KSString* name = describedValue(self->_pageName, context)) {
    result = VLApplication::class_()->application()->pageWithName_inContext(name, context);
  }
  return result ? result : reinterpret_cast<id>(context->page());
}

// ---- VLActionURL

id initActionURL(VLActionURL* self, SEL cmd, KSString* name, KSDictionary* associations, VLElement* contents) {
  KSMutableDictionary* copy = KSAutorelease(associations->mutableCopy());
  copy->removeObjectForKey(VLHTMLStringAttribute);
  return ks::sendSuper<id>(&VLActionURL::_obrt_class, self, cmd, name, copy, contents);
}

KSString* noName(VLActionURL*, SEL) { return nil; }
BOOL no(Class, SEL) { return NO; }

// It stands inside template attributes, so it is escaped as one.
void appendActionURL(VLActionURL* self, SEL, VLResponse* response, VLContext* context) {
  if (KSString* url = targetURL(self, context)) response->appendContentHTMLAttributeValue(url);
}

}  // namespace

KS_CLASS_DEFINITION(VLHyperlink, VLDynamicElement);
KS_REGISTER_CLASS(VLHyperlink,
                  {ks::method<dealloc>("dealloc"), ks::method<init>("initWithName:associations:template:"),
                   ks::method<description>("description")},
                  {});
KS_REGISTER_CATEGORY(VLHyperlink, VLRequestHandling, {ks::method<invokeAction>("invokeActionForRequest:inContext:")},
                     {});
KS_REGISTER_CATEGORY(VLHyperlink, VLAttributeDictionaryGeneration,
                     {ks::method<queryDictionary>("_computeQueryDictionaryInContext:"),
                      ks::method<appendQuery>("_appendQueryStringToResponse:inContext:"),
                      ks::method<actionString>("_computeActionStringInContext:"),
                      ks::method<vl::appendDirectActionURL>("_appendCGIActionURLToResponse:inContext:"),
                      ks::method<appendLink>("appendToResponse:inContext:")},
                     {});
KS_CLASS_DEFINITION(VLActionURL, VLHyperlink);
KS_REGISTER_CLASS(VLActionURL,
                  {ks::method<initActionURL>("initWithName:associations:template:"),
                   ks::method<noName>("elementName")},
                  {ks::method<no>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLActionURL, VLRequestHandling, {ks::method<appendActionURL>("appendToResponse:inContext:")},
                     {});
