// The methods of VLForm.
#include "velora/pages/forms/VLForm.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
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
#include "velora/pages/dynamic/VLHyperlink.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/forms/VLInput.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using ks::str;

VLForm* init(VLForm* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  KSMutableDictionary* rest = vl::inputAssociations(
      associations, nil,
      {VLHTMLActionAttribute, VLHTMLHrefAttribute, VLHTMLQueryDictionaryAttribute, VLHTMLActionClassAttribute,
       VLHTMLDirectActionNameAttribute});
  auto keep = [&](KSString* key) { return KSRetain(vl::bindingFor(associations, key)); };
  // Checked before the base compiles the rest, so a wrong declaration
  // fails before any work.
  auto check = [&] {
    vl::removeObjectForCaseInsensitiveKey(rest, VLHTMLMultipleSubmitAttribute);
    if (!vl::objectForCaseInsensitiveKey(rest, str<"method">()))
      rest->setObject_forKey(VLAssociation::class_()->associationWithValue(str<"post">()), str<"method">());
    self->_method = KSRetain(ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(rest, str<"method">())));
    KSDictionary* queries = rest->_extractObjectsForKeysWithPrefix_removePrefix(str<"?">(), YES);
    if (queries && queries->count()) self->_otherQueryAssociations = ks::as<KSDictionary>(queries->copy());
    self->_action = keep(VLHTMLActionAttribute);
    self->_href = keep(VLHTMLHrefAttribute);
    self->_actionClass = keep(VLHTMLActionClassAttribute);
    self->_directActionName = keep(VLHTMLDirectActionNameAttribute);
    self->_queryDictionary = keep(VLHTMLQueryDictionaryAttribute);
    if (associations)
      self->_multipleSubmit = KSRetain(
          ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(associations, VLHTMLMultipleSubmitAttribute)));
    bool action = self->_action, href = self->_href, cls = self->_actionClass, direct = self->_directActionName;
    if ((action && href) || (action && direct) || (href && direct) || (action && cls) || (href && cls))
      ks::raise(KSGenericException, "At least two of these conflicting attributes are present: '%@', '%@', '%@', '%@'.",
                VLHTMLActionAttribute, VLHTMLHrefAttribute, VLHTMLDirectActionNameAttribute,
                VLHTMLActionClassAttribute);
    if (action && self->_action->isValueConstant())
      ks::raise(KSInvalidArgumentException, "'%@' is a constant.", VLHTMLActionAttribute);
  };
  return ks::as<VLForm>(vl::buildInput(
      self, str<"VLForm">(), str<"Superclass initialization.">(),
      [&]() -> id {
        // Without content the base would write no end tag, and the hidden
        // fields would have nowhere to go.
        KSArray* children = content ? content : KSArray::class_()->array();
        return ks::sendSuper<id>(&VLForm::_obrt_class, self, sel<"initWithName:attributeAssociations:contentElements:">(),
                                 name, rest, children);
      },
      [] {}, check));
}

void dealloc(VLForm* self, SEL cmd) {
  for (VLAssociation* a : {self->_action, self->_href, self->_multipleSubmit, self->_actionClass,
                           self->_directActionName, self->_queryDictionary, self->_method})
    KSRelease(a);
  KSRelease(self->_otherQueryAssociations);
  ks::sendSuper<void>(&VLForm::_obrt_class, self, cmd);
}

KSString* description(VLForm* self, SEL cmd) {
  auto at = [](id a) { return static_cast<const void*>(a); };
  return ks::format(
      "<%@ action: 0x%x actionClass: 0x%x directActionName: 0x%x href: 0x%x multipleSubmit: 0x%x queryDictionary: "
      "0x%x otherQueryAssociations: 0x%x>",
      ks::sendSuper<KSString*>(&VLForm::_obrt_class, self, cmd), at(self->_action), at(self->_actionClass),
      at(self->_directActionName), at(self->_href), at(self->_multipleSubmit), at(self->_queryDictionary),
      at(self->_otherQueryAssociations));
}

KSString* elementName(VLForm*, SEL) { return str<"form">(); }
BOOL yes(Class, SEL) { return YES; }
BOOL no(VLForm*, SEL) { return NO; }

bool targetsDirectAction(VLForm* self) { return self->_directActionName || self->_actionClass; }

// A POST form is submitted by a POST alone; another method's form by any request.
bool arrivedByItsMethod(VLForm* self, VLContext* context) {
  id method = self->_method ? self->_method->valueInComponent(vl::componentIn(context)) : nil;
  KSString* text = method ? ks::rootFace(method)->description() : nil;
  if (!text || text->caseInsensitiveCompare(str<"post">()) != KSOrderedSame) return true;
  KSString* requestMethod = context->request() ? context->request()->method() : nil;
  return requestMethod && requestMethod->caseInsensitiveCompare(str<"POST">()) == KSOrderedSame;
}

void markSubmitted(VLForm* self, VLContext* context) {
  KSString* sender = context->senderID();
  if (sender && sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID())) &&
      arrivedByItsMethod(self, context))
    context->_setFormSubmitted(YES);
}

void takeValues(VLForm* self, SEL cmd, VLRequest* request, VLContext* context) {
  context->setInForm(YES);
  markSubmitted(self, context);
  ks::sendSuper<void>(&VLForm::_obrt_class, self, cmd, request, context);
  context->setInForm(NO);
  context->_setFormSubmitted(NO);
}

id invokeAction(VLForm* self, SEL cmd, VLRequest* request, VLContext* context) {
  context->setInForm(YES);
  context->_setActionInvoked(NO);
  markSubmitted(self, context);
  context->_setIsMultipleSubmitForm(self->_multipleSubmit &&
                                    self->_evaluateCondition_inContext(self->_multipleSubmit, context));
  id result = ks::sendSuper<id>(&VLForm::_obrt_class, self, cmd, request, context);
  if (!context->_wasActionInvoked() && context->_wasFormSubmitted()) {
    result = self->_action ? self->_action->valueInComponent(vl::componentIn(context)) : nil;
    if (!result) result = reinterpret_cast<id>(context->page());
  }
  context->_setIsMultipleSubmitForm(NO);
  context->setInForm(NO);
  context->_setFormSubmitted(NO);
  return result;
}

void appendToResponse(VLForm* self, SEL cmd, VLResponse* response, VLContext* context) {
  VLRequest* request = context->request();
  if (request && request->isFromClientComponent()) {
    ks::sendSuper<void>(&VLForm::_obrt_class, self, cmd, response, context);
    return;
  }
  uint32_t n = self->_renderingMap ? self->_renderingMap->length() : 0;
  if (n < 2) return;
  context->setInForm(YES);
  self->appendToResponse_inContext_renderingFromIndex_toIndex(response, context, 0, n - 2);
  self->_appendHiddenFieldsToResponse_inContext(response, context);
  self->appendToResponse_inContext_renderingFromIndex_toIndex(response, context, n - 1, n - 1);
  context->setInForm(NO);
}

void appendActionAttribute(VLResponse* response, KSString* url) {
  response->appendContentString(str<" action=\"">());
  response->appendContentHTMLAttributeValue(url);
  response->appendContentCharacter('"');
}

// A URL from a binding or built from data is escaped like any attribute
// value: a quote in it must not end the attribute.
void appendOwn(VLForm* self, SEL cmd, VLResponse* response, VLContext* context) {
  ks::sendSuper<void>(&VLForm::_obrt_class, self, cmd, response, context);
  if (targetsDirectAction(self)) {
    self->_appendCGIActionToResponse_inContext(response, context);
  } else if (self->_href) {
    id href = self->_href->valueInComponent(vl::componentIn(context));
    if (href) appendActionAttribute(response, ks::rootFace(href)->description());
    else ks::log("VLForm:action attribute evaluates to nil");
  } else {
    appendActionAttribute(response, context->componentActionURL());
  }
}

void appendDirectAction(VLForm* self, SEL, VLResponse* response, VLContext* context) {
  KSString* cls =
      self->_actionClass ? vl::directActionBindingValue(self->_actionClass, VLHTMLActionClassAttribute, context) : nil;
  KSString* name = self->_directActionName ? vl::directActionBindingValue(self->_directActionName,
                                                                          VLHTMLDirectActionNameAttribute, context)
                                           : nil;
  KSString* action = nil;
  if (cls && name) action = cls->isEqualToString(str<"DirectAction">()) ? name : ks::format("%@/%@", cls, name);
  else action = cls ? cls : name;
  appendActionAttribute(response, context->directActionURLForActionNamed_queryDictionary(action, nil));
}

KSString* ownSessionID(VLContext* context) {
  VLSession* session = context->_session();
  return session ? session->sessionID() : nil;
}

KSMutableDictionary* queryDictionary(VLForm* self, SEL, VLContext* context) {
  return vl::queryValues(self->_queryDictionary, self->_otherQueryAssociations, targetsDirectAction(self), context);
}

void appendHiddenFields(VLForm* self, SEL, VLResponse* response, VLContext* context) {
  KSMutableDictionary* query = self->_computeQueryDictionaryInContext(context);
  // A page answering a request that carried the session ID passes it on,
  // but only its own session's: the request's value may be planted.
  if (!query->objectForKey(VLRequestValueSessionID)) {
    VLRequest* request = context->request();
    if (request && request->formValueForKey(VLRequestValueSessionID))
      if (KSString* sessionID = ownSessionID(context)) query->setObject_forKey(sessionID, VLRequestValueSessionID);
  }
  KSEnumerator* keys = query->keyEnumerator();
  while (id key = keys->nextObject()) {
    response->appendContentString(str<"<input type=hidden name=\"">());
    response->appendContentHTMLAttributeValue(ks::rootFace(key)->description());
    response->appendContentString(str<"\" value=\"">());
    response->appendContentHTMLAttributeValue(ks::rootFace(query->objectForKey(key))->description());
    response->appendContentString(str<"\">\n">());
  }
}

}  // namespace

KS_CLASS_DEFINITION(VLForm, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLForm,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description"), ks::method<elementName>("elementName"),
                   ks::method<no>("compactHTMLTags"),
                   ks::method<appendOwn>("appendVeloraAssociationsToResponse:inContext:"),
                   ks::method<appendDirectAction>("_appendCGIActionToResponse:inContext:"),
                   ks::method<queryDictionary>("_computeQueryDictionaryInContext:"),
                   ks::method<appendHiddenFields>("_appendHiddenFieldsToResponse:inContext:")},
                  {ks::method<yes>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLForm, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
