// The methods of VLImageButton.
#include "velora/pages/forms/VLImageButton.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/VLHyperlink.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/forms/VLActiveImageHitTesting.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Button = VLImageButton;

void check(Button* self) {
  if (self->_action && self->_action->isValueConstant())
    ks::raise(KSGenericException, "'%@' is a constant.", VLHTMLActionAttribute);
  if (self->_action && (self->_directActionName || self->_actionClass))
    ks::raise(KSGenericException, "Either '%@' and '%@' both exist, or '%@' and '%@' both exist ",
              VLHTMLActionAttribute, VLHTMLDirectActionNameAttribute, VLHTMLActionAttribute,
              VLHTMLActionClassAttribute);
  if ((self->_filename && self->_src) || (self->_data && (self->_filename || self->_src)))
    ks::raise(KSInvalidArgumentException, "VLImageButton: 'filename' and 'src' or 'data' are present together.");
  if (self->_data) {
    if (self->_value || self->_framework)
      ks::raise(KSGenericException, "Can't have data and src, filename, framework, or value.");
    if (!self->_mimeType) ks::raise(KSGenericException, "Missing type when data is specified.");
  } else if (!self->_filename && !self->_src &&
             (!self->_value || (self->_action && !self->_action->isValueSettable()) ||
              !self->_value->isValueSettable())) {
    ks::raise(KSInvalidArgumentException,
              "VLImageButton:  'filename' or 'value' missing, or 'action' or 'value' are constants.");
  }
  vl::checkClickBindings(self->_xAssoc, self->_yAssoc);
}

Button* init(Button* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  KSMutableDictionary* rest = vl::inputAssociations(
      associations, nil,
      {VLHTMLActionAttribute, VLHTMLActionClassAttribute, VLHTMLDirectActionNameAttribute, VLHTMLXAttribute,
       VLHTMLYAttribute, VLHTMLFileNameAttribute, VLHTMLFrameworkAttribute, VLHTMLSrcAttribute, VLHTMLDataAttribute,
       VLHTMLMIMETypeAttribute, VLHTMLKeyAttribute});
  vl::removeObjectForCaseInsensitiveKey(rest, VLHTMLImageMapFileAttribute);
  if (rest->objectForKey(VLHTMLTypeAttribute)) {
    ks::log("VLImageButton: 'type' attribute in declaration file ignored");
    rest->removeObjectForKey(VLHTMLTypeAttribute);
  }
  return ks::as<Button>(vl::buildInput(
      self, str<"VLImageButton">(), str<"Superclass initialization.">(),
      [&]() -> id {
        return ks::sendSuper<id>(&Button::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                 name, rest, static_cast<KSArray*>(nil));
      },
      [&] {
        self->_mapFileName = KSRetain(
            associations
                ? ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(associations, VLHTMLImageMapFileAttribute))
                : nil);
        self->_action = KSRetain(vl::bindingFor(associations, VLHTMLActionAttribute));
        self->_actionClass = KSRetain(vl::bindingFor(associations, VLHTMLActionClassAttribute));
        self->_directActionName = KSRetain(vl::bindingFor(associations, VLHTMLDirectActionNameAttribute));
        self->_xAssoc = KSRetain(vl::bindingFor(associations, VLHTMLXAttribute));
        self->_yAssoc = KSRetain(vl::bindingFor(associations, VLHTMLYAttribute));
        self->_filename = KSRetain(vl::bindingFor(associations, VLHTMLFileNameAttribute));
        self->_framework = KSRetain(vl::bindingFor(associations, VLHTMLFrameworkAttribute));
        self->_src = KSRetain(vl::bindingFor(associations, VLHTMLSrcAttribute));
        self->_data = KSRetain(vl::bindingFor(associations, VLHTMLDataAttribute));
        self->_mimeType = KSRetain(vl::bindingFor(associations, VLHTMLMIMETypeAttribute));
        self->_key = KSRetain(vl::bindingFor(associations, VLHTMLKeyAttribute));
        check(self);
      }));
}

void dealloc(Button* self, SEL cmd) {
  for (VLAssociation* a : {self->_mapFileName, self->_action, self->_actionClass, self->_directActionName,
                           self->_xAssoc, self->_yAssoc, self->_filename, self->_framework, self->_src, self->_data,
                           self->_mimeType, self->_key})
    KSRelease(a);
  ks::sendSuper<void>(&Button::_obrt_class, self, cmd);
}

KSString* elementName(Button*, SEL) { return VLHTMLElementNameChosenByContext; }

const void* at(VLAssociation* a) { return a; }

KSString* description(Button* self, SEL cmd) {
  return ks::format(
      "%@ mapFileName: 0x%x action: 0x%x actionClass: 0x%x directActionName: 0x%x xAssoc: 0x%x yAssoc: 0x%x "
      "filename: 0x%x framework: 0x%x src: 0x%x data: 0x%x mimeType: 0x%x key: 0x%x",
      ks::sendSuper<KSString*>(&Button::_obrt_class, self, cmd), at(self->_mapFileName), at(self->_action),
      at(self->_actionClass), at(self->_directActionName), at(self->_xAssoc), at(self->_yAssoc),
      at(self->_filename), at(self->_framework), at(self->_src), at(self->_data), at(self->_mimeType),
      at(self->_key));
}

VLAssociation* hitTestInRegions(Button* self, SEL, VLIntPoint* point, KSArray* regions) {
  return vl::imageMapAction(point, regions, self->_action);
}

KSString* frameworkName(Button* self, SEL, VLContext* context) {
  return vl::imageFrameworkName(self->_framework, context);
}

BOOL no(Button*, SEL, KSString*, char*) { return NO; }

bool targetsDirectAction(Button* self) { return self->_directActionName || self->_actionClass; }

// ---- Rendering.

KSString* imageURL(Button* self, SEL, VLContext* context) {
  if (self->_filename)
    return VLApplication::class_()->application()->resourceManager()->urlForResourceNamed_inFramework_languages_request(
        vl::textIn(self->_filename, context), self->_frameworkNameInContext(context), context->_languages(),
        context->request());
  KSString* src = vl::textIn(self->_src, context);
  if (!src || !src->hasPrefix(str<"/">()))
    ks::raise(KSGenericException, "src attribute must be an absolute URL -- found '%@'", src);
  return src;
}

// The path may come from data: it is escaped like every attribute value.
void appendDirectAction(Button* self, SEL, VLResponse* response, VLContext* context) {
  KSString* cls =
      self->_actionClass ? vl::directActionBindingValue(self->_actionClass, VLHTMLActionClassAttribute, context) : nil;
  KSString* name = self->_directActionName ? vl::directActionBindingValue(self->_directActionName,
                                                                          VLHTMLDirectActionNameAttribute, context)
                                           : nil;
  if (cls && cls->isEqualToString(str<"DirectAction">())) cls = nil;
  if (cls) response->appendContentHTMLAttributeValue(cls);
  if (cls && name) response->appendContentCharacter('/');
  if (name) response->appendContentHTMLAttributeValue(name);
}

void appendToResponse(Button* self, SEL cmd, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  response->appendContentString(self->disabledInContext(context) ? str<"<IMG">() : str<"<INPUT">());
  ks::sendSuper<void>(&Button::_obrt_class, self, cmd, response, context);
  if (!targetsDirectAction(self)) return;
  response->appendContentString(str<"<input type=hidden name=VLSubmitAction value=\"">());
  self->_appendDirectActionToResponse_inContext(response, context);
  response->appendContentString(str<"\">">());
}

void appendOwn(Button* self, SEL, VLResponse* response, VLContext* context) {
  if (!self->disabledInContext(context)) {
    response->appendContentString(str<" type=image">());
    if (targetsDirectAction(self)) {
      response->appendContentString(str<" name=\"">());
      self->_appendDirectActionToResponse_inContext(response, context);
      response->appendContentCharacter('"');
    } else if (KSString* name = self->nameInContext(context)) {
      response->appendContentString(str<" name=\"">());
      response->appendContentHTMLAttributeValue(name);
      response->appendContentCharacter('"');
    }
  }
  if (self->_value)
    vl::appendValueImageSource(response, context);
  else if (self->_data && self->_mimeType)
    vl::appendDataImageSource(self->_data, self->_mimeType, self->_key, response, context);
  else
    vl::appendImageSource(self->_imageURLInContext(context), response);
}

// ---- Taking the click.

void takesNothing(Button*, SEL, VLRequest*, VLContext*) {}

id invokeAction(Button* self, SEL, VLRequest* request, VLContext* context) {
  id component = vl::componentIn(context);
  if (vl::requestsValueImage(context)) return self->_value ? self->_value->valueInComponent(component) : nil;
  // Only a click in the submitted form counts: a request naming the same
  // field for another form, or for none, fires nothing.
  if (self->disabledInContext(context) || !context->_wasFormSubmitted()) return nil;
  KSString* name = self->nameInContext(context);
  id x = request->formValueForKey(ks::format("%@.x", name));
  id y = request->formValueForKey(ks::format("%@.y", name));
  if (!x || !y) return nil;
  KSArray* regions = vl::imageMapRegionsFor(self->_mapFileName, self->_frameworkNameInContext(context), context);
  VLIntPoint point{ks::rootFace(x)->description()->intValue(), ks::rootFace(y)->description()->intValue()};
  vl::setClickBindings(self->_xAssoc, self->_yAssoc, point, context);
  VLAssociation* action = regions ? self->hitTest_inRegions(&point, regions) : self->_action;
  id result = nil;
  if (action) {
    context->_setActionInvoked(YES);
    result = action->valueInComponent(component);
  }
  return result ? result : reinterpret_cast<id>(context->page());
}

BOOL yes(Class, SEL) { return YES; }

}  // namespace

KS_CLASS_DEFINITION(VLImageButton, VLInput);
KS_REGISTER_CLASS(VLImageButton,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<elementName>("elementName"), ks::method<description>("description")},
                  {ks::method<yes>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLImageButton, VLActiveImageHitTesting,
                     {ks::method<hitTestInRegions>("hitTest:inRegions:")}, {});
KS_REGISTER_CATEGORY(VLImageButton, VLRequestHandling,
                     {ks::method<takesNothing>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:"),
                      ks::method<appendOwn>("appendVeloraAssociationsToResponse:inContext:"),
                      ks::method<appendDirectAction>("_appendDirectActionToResponse:inContext:"),
                      ks::method<frameworkName>("_frameworkNameInContext:"),
                      ks::method<imageURL>("_imageURLInContext:")},
                     {});
KS_REGISTER_CATEGORY(VLImageButton, VLElementOptimization,
                     {ks::method<no>("appendStringAtLeft:withMapping:"),
                      ks::method<no>("appendStringAtRight:withMapping:")},
                     {});
