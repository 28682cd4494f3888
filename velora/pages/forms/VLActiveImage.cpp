// The methods of VLActiveImage.
#include "velora/pages/forms/VLActiveImage.h"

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
#include "velora/pages/dynamic/VLRedirectionElement.h"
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
using Image = VLActiveImage;

void logDropped(KSMutableDictionary* rest, KSString* key) {
  if (!rest->objectForKey(key)) return;
  ks::log("VLActiveImage: '%@' attribute in declaration file ignored", key);
  rest->removeObjectForKey(key);
}

void check(Image* self) {
  if (self->_filename) {
    if (self->_src || self->_data)
      ks::raise(KSInvalidArgumentException, "VLActiveImage: 'src' and 'filename' or 'data' are present together.");
  } else if (self->_data) {
    if (self->_value || self->_src || self->_framework)
      ks::raise(KSGenericException, "%@ can't have data and src, pageName, or value.", self->description());
    if (!self->_mimeType) ks::raise(KSGenericException, "%@ missing type when data is specified.", self->description());
  } else if (!self->_action == !self->_href || !self->_value == !self->_src ||
             (self->_action && !self->_action->isValueSettable()) ||
             (self->_value && !self->_value->isValueSettable())) {
    ks::raise(KSInvalidArgumentException,
              "VLActiveImage:  'filename' missing, or 'action' or 'href' both present or both missing, or 'value' or "
              "'src' both present or missing, or 'action' or 'value' are constants.");
  }
  vl::checkClickBindings(self->_xAssoc, self->_yAssoc);
}

Image* init(Image* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  KSMutableDictionary* rest =
      vl::inputAssociations(associations, nil,
                            {VLHTMLActionAttribute, VLHTMLHrefAttribute, VLHTMLSrcAttribute, VLHTMLXAttribute,
                             VLHTMLYAttribute, VLHTMLTargetAttribute, VLHTMLFileNameAttribute,
                             VLHTMLFrameworkAttribute, VLHTMLDataAttribute, VLHTMLMIMETypeAttribute,
                             VLHTMLKeyAttribute});
  vl::removeObjectForCaseInsensitiveKey(rest, VLHTMLImageMapFileAttribute);
  logDropped(rest, VLHTMLTypeAttribute);
  logDropped(rest, VLHTMLIsmapAttribute);
  return ks::as<Image>(vl::buildInput(
      self, str<"VLActiveImage">(), str<"Superclass initialization.">(),
      [&]() -> id {
        return ks::sendSuper<id>(&Image::_obrt_class, self, sel<"initWithName:associations:contentElements:">(), name,
                                 rest, static_cast<KSArray*>(nil));
      },
      [&] {
        self->_file = KSRetain(
            associations
                ? ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(associations, VLHTMLImageMapFileAttribute))
                : nil);
        self->_action = KSRetain(vl::bindingFor(associations, VLHTMLActionAttribute));
        self->_href = KSRetain(vl::bindingFor(associations, VLHTMLHrefAttribute));
        self->_src = KSRetain(vl::bindingFor(associations, VLHTMLSrcAttribute));
        self->_xAssoc = KSRetain(vl::bindingFor(associations, VLHTMLXAttribute));
        self->_yAssoc = KSRetain(vl::bindingFor(associations, VLHTMLYAttribute));
        self->_target = KSRetain(vl::bindingFor(associations, VLHTMLTargetAttribute));
        self->_filename = KSRetain(vl::bindingFor(associations, VLHTMLFileNameAttribute));
        self->_framework = KSRetain(vl::bindingFor(associations, VLHTMLFrameworkAttribute));
        self->_data = KSRetain(vl::bindingFor(associations, VLHTMLDataAttribute));
        self->_mimeType = KSRetain(vl::bindingFor(associations, VLHTMLMIMETypeAttribute));
        self->_key = KSRetain(vl::bindingFor(associations, VLHTMLKeyAttribute));
        check(self);
      }));
}

void dealloc(Image* self, SEL cmd) {
  for (VLAssociation* a : {self->_file, self->_action, self->_href, self->_src, self->_xAssoc, self->_yAssoc,
                           self->_target, self->_filename, self->_framework, self->_data, self->_mimeType, self->_key})
    KSRelease(a);
  ks::sendSuper<void>(&Image::_obrt_class, self, cmd);
}

KSString* elementName(Image*, SEL) { return VLHTMLElementNameChosenByContext; }

const void* at(VLAssociation* a) { return a; }

KSString* description(Image* self, SEL cmd) {
  return ks::format(
      "%@ action: 0x%x href: 0x%x file: 0x%x src: 0x%x xAssoc: 0x%x yAssoc: 0x%x target: 0x%x filename: 0x%x "
      "framework: 0x%x data: 0x%x mimeType: 0x%x key: 0x%x",
      ks::sendSuper<KSString*>(&Image::_obrt_class, self, cmd), at(self->_action), at(self->_href), at(self->_file),
      at(self->_src), at(self->_xAssoc), at(self->_yAssoc), at(self->_target), at(self->_filename),
      at(self->_framework), at(self->_data), at(self->_mimeType), at(self->_key));
}

VLAssociation* hitTestInRegions(Image* self, SEL, VLIntPoint* point, KSArray* regions) {
  return vl::imageMapAction(point, regions, self->_action);
}

KSString* frameworkName(Image* self, SEL, VLContext* context) {
  return vl::imageFrameworkName(self->_framework, context);
}

BOOL no(Image*, SEL, KSString*, char*) { return NO; }

// ---- Rendering.

void appendToResponse(Image* self, SEL cmd, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  if (self->disabledInContext(context) || context->isInForm()) {
    response->appendContentString(self->disabledInContext(context) ? str<"<IMG">() : str<"<INPUT">());
    ks::sendSuper<void>(&Image::_obrt_class, self, cmd, response, context);
    return;
  }
  response->appendContentString(str<"<A href=\"">());
  vl::appendComponentActionURL(context, response);
  response->appendContentCharacter('"');
  // The target may come from data: quoted and escaped as every bound value.
  if (KSString* target = vl::textIn(self->_target, context)) {
    response->appendContentString(str<" target=\"">());
    response->appendContentHTMLAttributeValue(target);
    response->appendContentCharacter('"');
  }
  response->appendContentString(str<"><IMG">());
  ks::sendSuper<void>(&Image::_obrt_class, self, cmd, response, context);
  response->appendContentString(str<"</A>">());
}

void appendOwn(Image* self, SEL, VLResponse* response, VLContext* context) {
  if (!self->disabledInContext(context)) {
    if (context->isInForm()) {
      response->appendContentString(str<" type=image">());
      if (KSString* name = self->nameInContext(context)) {
        response->appendContentString(str<" name=\"">());
        response->appendContentHTMLAttributeValue(name);
        response->appendContentCharacter('"');
      }
    } else {
      response->appendContentString(str<" ismap">());
    }
  }
  if (self->_value) {
    vl::appendValueImageSource(response, context);
  } else if (KSString* src = vl::textIn(self->_src, context)) {
    vl::appendImageSource(vl::resolvedURL(src, context), response);
  } else if (self->_filename) {
    KSString* url = VLApplication::class_()->application()->resourceManager()->urlForResourceNamed_inFramework_languages_request(
        vl::textIn(self->_filename, context), self->_frameworkNameInContext(context), context->_languages(),
        context->request());
    vl::appendImageSource(url ? url : str<"">(), response);
  } else if (self->_data && self->_mimeType) {
    vl::appendDataImageSource(self->_data, self->_mimeType, self->_key, response, context);
  } else {
    ks::log("VLActiveImage: 'src' or 'data' or 'name' attribute evaulated to nil.");
  }
}

// ---- Taking the click.

void takesNothing(Image*, SEL, VLRequest*, VLContext*) {}

id invokeAction(Image* self, SEL, VLRequest* request, VLContext* context) {
  id component = vl::componentIn(context);
  // The browser asking for the "value" image, disabled or not.
  if (vl::requestsValueImage(context)) return self->_value ? self->_value->valueInComponent(component) : nil;
  if (self->disabledInContext(context)) return nil;
  KSString* x = nil;
  KSString* y = nil;
  if (context->isInForm() && context->_wasFormSubmitted()) {
    KSString* name = self->nameInContext(context);
    id xValue = request->formValueForKey(ks::format("%@.x", name));
    id yValue = request->formValueForKey(ks::format("%@.y", name));
    x = xValue ? ks::rootFace(xValue)->description() : nil;
    y = yValue ? ks::rootFace(yValue)->description() : nil;
  } else if (vl::isSender(context)) {
    id coordinates = request->formValueForKey(VLIsmapCoords);
    KSArray* parts = coordinates ? ks::rootFace(coordinates)->description()->componentsSeparatedByString(str<",">())
                                 : nil;
    if (parts && parts->count() == 2) {
      x = ks::as<KSString>(parts->objectAtIndex(0));
      y = ks::as<KSString>(parts->objectAtIndex(1));
    }
  }
  if (!x || !y) return nil;
  KSArray* regions = vl::imageMapRegionsFor(self->_file, self->_frameworkNameInContext(context), context);
  VLIntPoint point{x->intValue(), y->intValue()};
  vl::setClickBindings(self->_xAssoc, self->_yAssoc, point, context);
  if (VLAssociation* action = self->hitTest_inRegions(&point, regions)) {
    context->_setActionInvoked(YES);
    id result = action->valueInComponent(component);
    return result ? result : reinterpret_cast<id>(context->page());
  }
  if (KSString* href = vl::textIn(self->_href, context)) {
    context->_setActionInvoked(YES);
    return reinterpret_cast<id>(VLRedirectionElement::class_()->redirectionWithURL_permanent(href, NO));
  }
  return nil;
}

BOOL yes(Class, SEL) { return YES; }

}  // namespace

KS_CLASS_DEFINITION(VLActiveImage, VLInput);
KS_REGISTER_CLASS(VLActiveImage,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<elementName>("elementName"), ks::method<description>("description")},
                  {ks::method<yes>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLActiveImage, VLActiveImageHitTesting,
                     {ks::method<hitTestInRegions>("hitTest:inRegions:")}, {});
KS_REGISTER_CATEGORY(VLActiveImage, VLRequestHandling,
                     {ks::method<takesNothing>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
KS_REGISTER_CATEGORY(VLActiveImage, VLAttributeDictionaryGeneration,
                     {ks::method<frameworkName>("_frameworkNameInContext:"),
                      ks::method<appendOwn>("appendVeloraAssociationsToResponse:inContext:")},
                     {});
KS_REGISTER_CATEGORY(VLActiveImage, VLElementOptimization,
                     {ks::method<no>("appendStringAtLeft:withMapping:"),
                      ks::method<no>("appendStringAtRight:withMapping:")},
                     {});
