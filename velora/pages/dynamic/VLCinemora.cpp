// The methods of VLCinemora. The element writes its whole tag itself;
// the hotspots, link and plug-in page take element-ID components below
// the element's own, the same walk in rendering and in the action phase,
// which leaves the element ID as it found it on every path.
#include "velora/pages/dynamic/VLCinemora.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Movie = VLCinemora;

KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }

// The bindings the element keeps, with their fields, in the order they
// leave the extra attributes.
struct Kept {
  const char* name;
  VLAssociation* Movie::*field;
};
constexpr Kept kKept[] = {
    {"src", &Movie::_src},
    {"filename", &Movie::_filename},
    {"framework", &Movie::_framework},
    {"hotspotList", &Movie::_hotspotList},
    {"width", &Movie::_width},
    {"height", &Movie::_height},
    {"action", &Movie::_action},
    {"selection", &Movie::_selection},
    {"loop", &Movie::_loop},
    {"volume", &Movie::_volume},
    {"scale", &Movie::_scale},
    {"pluginsPage", &Movie::_pluginsPage},
    {"pluginsPageName", &Movie::_pluginsPageName},
    {"href", &Movie::_href},
    {"pageName", &Movie::_pageName},
    {"bgcolor", &Movie::_bgcolor},
    {"target", &Movie::_target},
    {"pan", &Movie::_pan},
    {"tilt", &Movie::_tilt},
    {"fov", &Movie::_fov},
    {"node", &Movie::_node},
    {"correction", &Movie::_correction},
    {"cache", &Movie::_cache},
    {"autoplay", &Movie::_autoplay},
    {"controller", &Movie::_controller},
    {"hidden", &Movie::_hidden},
    {"playEveryFrame", &Movie::_playEveryFrame},
    {"prefixHost", &Movie::_prefixHost},
};

Movie* init(Movie* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  KS_DURING
    id root = ks::sendSuper<id>(&Movie::_obrt_class, self, sel<"initWithName:associations:template:">(), name,
                                associations, contents);
    if (!root) ks::raise(KSGenericException, "VLCinemora initialization failed");
    self->_associations = associations ? associations->mutableCopy()
                                       : KSMutableDictionary::class_()->alloc()->init();
    KSMutableDictionary* all = self->_associations;
    bool src = all->objectForKey(str<"src">()), filename = all->objectForKey(str<"filename">());
    if (!src && !filename) ks::raise(KSGenericException, "VLCinemora : src or filename attribute not defined");
    if (src && filename) ks::raise(KSGenericException, "VLCinemora : src or filename defined at the same time");
    for (const Kept& kept : kKept) self->*kept.field = KSRetain(ks::as<VLAssociation>(all->objectForKey(S(kept.name))));
    if (self->_href && self->_pageName)
      ks::raise(KSGenericException, "VLCinemora : href and pageName could not be defined at the same time");
    if (self->_pluginsPage && self->_pluginsPageName)
      ks::raise(KSGenericException,
                "VLCinemora : pluginsPage and pluginsPageName specified at the same time, choose one");
    for (const Kept& kept : kKept) all->removeObjectForKey(S(kept.name));
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLCinemora: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(Movie* self, SEL cmd) {
  KSRelease(self->_associations);
  for (const Kept& kept : kKept) KSRelease(self->*kept.field);
  ks::sendSuper<void>(&Movie::_obrt_class, self, cmd);
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

id valueOf(VLAssociation* association, id p) { return association ? association->valueInComponent(p) : nil; }

// The description of nil is the empty text: a missing value is written
// as an empty attribute.
KSString* described(VLAssociation* association, id p) {
  id value = valueOf(association, p);
  return value ? ks::rootFace(value)->description() : str<"">();
}

bool isString(id value) { return value && ks::rootFace(value)->isKindOfClass(KSString::class_()); }

BOOL booleanValue(Movie*, SEL, VLAssociation* binding, id p) {
  id value = valueOf(binding, p);
  if (!value || !ks::rootFace(value)->respondsToSelector(sel<"intValue">())) return NO;
  return ks::send<int>(value, sel<"intValue">()) == 1;
}

// Every value goes out escaped inside double quotes: bound values, the
// extra bindings' too, are data and must not end the attribute or the tag.
void addToResponse(Movie*, SEL, VLResponse* response, KSString* tag, KSString* value) {
  response->appendContentCharacter(' ');
  response->appendContentString(tag);
  response->appendContentString(str<"=\"">());
  if (value) response->appendContentHTMLAttributeValue(value);
  response->appendContentCharacter('"');
}

// The forwarder's headers are believed only on a request that came
// through the web server: on any other they are whatever the client sent.
KSString* prefixedURL(Movie* self, SEL, KSString* url, VLContext* context) {
  VLRequest* request = context->request();
  if (!self->booleanValueOfBinding_inComponent(self->_prefixHost, component(context)) || !request ||
      !request->_isUsingWebServer())
    return url;
  KSString* host = request->headerForKey(str<"x-velora-server-name">());
  if (!host) return url;
  KSString* port = request->headerForKey(str<"x-velora-server-port">());
  if (!port || port->isEqualToString(str<"80">())) return ks::format("http://%@%@", host, url);
  return ks::format("http://%@:%@%@", host, port, url);
}

KSString* generateURL(Movie* self, SEL, VLContext* context) {
  return self->_prefixedURL_inContext(context->componentActionURL(), context);
}

KSString* generatedURL(Movie* self, VLContext* context) {
  return ks::send<KSString*>(self, sel<"_generateURL:">(), context);
}

VLResourceManager* resourceManager() {
  return VLApp ? ks::as<VLApplication>(VLApp)->resourceManager() : nullptr;
}

// The "framework" value, "app" (exactly) and nil meaning the application.
KSString* frameworkName(Movie* self, id p) {
  id value = valueOf(self->_framework, p);
  KSString* name = value ? ks::rootFace(value)->description() : nil;
  return name && name->isEqualToString(str<"app">()) ? nil : name;
}

KSString* resourceURL(Movie* self, KSString* name, VLContext* context) {
  VLResourceManager* manager = resourceManager();
  if (!manager || !name) return nil;
  return manager->urlForResourceNamed_inFramework_languages_request(name, frameworkName(self, component(context)),
                                                                    context->_languages(), context->request());
}

KSString* movieURL(Movie* self, VLContext* context) {
  id p = component(context);
  KSString* url = nil;
  if (self->_filename) {
    url = resourceURL(self, described(self->_filename, p), context);
  } else {
    url = described(self->_src, p);
    if (url->isRelativeURL() && !url->isFragmentURL()) {
      KSString* found = ks::send<KSString*>(p, sel<"urlForResourceNamed:ofType:">(), url, static_cast<KSString*>(nil));
      url = found ? found : ks::format("%@/%@", ks::send<KSString*>(p, sel<"baseURL">()), url);
    }
  }
  return self->_prefixedURL_inContext(url ? url : str<"">(), context);
}

// A hotspot's identifier becomes part of an attribute name, where no
// escaping helps: only letters, digits, "-" and "_" are written, anything
// else stops the page.
KSString* hotspotTag(id hotspot) {
  KSString* text = ks::rootFace(hotspot)->description();
  uint32_t n = text->length();
  bool fine = n > 0;
  for (uint32_t i = 0; i < n && fine; i++) {
    auto c = text->characterAtIndex(i);
    fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  }
  if (!fine) ks::raise(KSGenericException, "VLCinemora: a hotspot must be letters, digits, '-' and '_': %@", text);
  return ks::format("HOTSPOT%@", text);
}

void addHRef(Movie* self, SEL, VLResponse* response, VLContext* context) {
  id p = component(context);
  context->appendZeroElementIDComponent();
  id spots = valueOf(self->_hotspotList, p);
  KSArray* list = spots && ks::rootFace(spots)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(spots) : nil;
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    context->incrementLastElementIDComponent();
    KSString* tag = hotspotTag(list->objectAtIndex(i));
    self->addToResponse_tag_value(response, tag, generatedURL(self, context));
  }
  context->incrementLastElementIDComponent();
  if (self->_pageName || self->_href) {
    id page = valueOf(self->_pageName, p);
    id href = valueOf(self->_href, p);
    if (page || (href && !isString(href)))
      self->addToResponse_tag_value(response, str<"HREF">(), generatedURL(self, context));
    else if (href)
      self->addToResponse_tag_value(response, str<"HREF">(), resourceURL(self, ks::as<KSString>(href), context));
  }
  context->incrementLastElementIDComponent();
  if (self->_pluginsPage) {
    id page = valueOf(self->_pluginsPage, p);
    self->addToResponse_tag_value(response, str<"PLUGINSPAGE">(),
                                  isString(page) ? ks::as<KSString>(page) : generatedURL(self, context));
  } else if (self->_pluginsPageName) {
    self->addToResponse_tag_value(response, str<"PLUGINSPAGE">(), generatedURL(self, context));
  }
  context->deleteLastElementIDComponent();
}

KSString* trueOrFalse(Movie* self, VLAssociation* binding, id p) {
  return self->booleanValueOfBinding_inComponent(binding, p) ? str<"TRUE">() : str<"FALSE">();
}

void appendToResponse(Movie* self, SEL, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  id p = component(context);
  response->appendContentString(str<"<EMBED SRC=\"">());
  response->appendContentHTMLAttributeValue(movieURL(self, context));
  response->appendContentCharacter('"');
  auto add = [&](const char* tag, KSString* value) { self->addToResponse_tag_value(response, S(tag), value); };
  if (self->_cache) add("CACHE", trueOrFalse(self, self->_cache, p));
  if (self->_autoplay) add("AUTOPLAY", trueOrFalse(self, self->_autoplay, p));
  if (self->_loop) {
    KSString* loop = described(self->_loop, p);
    add("LOOP", loop->uppercaseString()->isEqualToString(str<"PALINDROME">()) ? str<"PALINDROME">()
                : loop->isEqualToString(str<"1">())                          ? str<"TRUE">()
                                                                             : str<"FALSE">());
  }
  if (self->_scale) {
    KSString* scale = described(self->_scale, p);
    KSString* upper = scale->uppercaseString();
    bool named = upper->isEqualToString(str<"TOFIT">()) || upper->isEqualToString(str<"ASPECT">());
    add("SCALE", named ? upper : scale);
  }
  if (self->_controller) add("CONTROLLER", trueOrFalse(self, self->_controller, p));
  if (self->_width) add("WIDTH", described(self->_width, p));
  if (self->_height) add("HEIGHT", described(self->_height, p));
  if (self->_volume) add("VOLUME", described(self->_volume, p));
  if (self->_hidden && self->booleanValueOfBinding_inComponent(self->_hidden, p))
    response->appendContentString(str<" HIDDEN">());
  if (self->_playEveryFrame) add("PLAYEVERYFRAME", trueOrFalse(self, self->_playEveryFrame, p));
  if (self->_target) add("TARGET", described(self->_target, p));
  if (self->_pan) add("PAN", described(self->_pan, p));
  if (self->_tilt) add("TILT", described(self->_tilt, p));
  if (self->_fov) add("FOV", described(self->_fov, p));
  if (self->_node) add("NODE", described(self->_node, p));
  // NONE, PARTIAL and FULL stand for themselves; anything else is
  // written upper-cased all the same.
  if (self->_correction) add("CORRECTION", described(self->_correction, p)->uppercaseString());
  ks::send<void>(self, sel<"addHRefToResponse:inContext:">(), response, context);
  KSEnumerator* keys = self->_associations->keyEnumerator();
  while (KSString* key = ks::as<KSString>(keys->nextObject()))
    self->addToResponse_tag_value(response, key->uppercaseString(),
                                  described(ks::as<VLAssociation>(self->_associations->objectForKey(key)), p));
  response->appendContentCharacter('>');
}

bool named(VLContext* context) {
  KSString* sender = context->senderID();
  return sender && sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID()));
}

id pageNamed(id name, VLContext* context) {
  if (!name || !VLApp) return nil;
  return ks::as<VLApplication>(VLApp)->pageWithName_inContext(ks::rootFace(name)->description(), context);
}

id actionOf(Movie* self, VLContext* context) {
  id p = component(context);
  id spots = valueOf(self->_hotspotList, p);
  KSArray* list = spots && ks::rootFace(spots)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(spots) : nil;
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    context->incrementLastElementIDComponent();
    if (named(context)) {
      if (self->_selection) self->_selection->setValue_inComponent(list->objectAtIndex(i), p);
      return valueOf(self->_action, p);
    }
  }
  context->incrementLastElementIDComponent();
  if (named(context)) {
    if (self->_pageName) return pageNamed(valueOf(self->_pageName, p), context);
    if (self->_href) return valueOf(self->_href, p);
    return nil;
  }
  context->incrementLastElementIDComponent();
  if (named(context)) {
    if (self->_pluginsPage) return valueOf(self->_pluginsPage, p);
    if (self->_pluginsPageName) return pageNamed(valueOf(self->_pluginsPageName, p), context);
  }
  return nil;
}

id invokeAction(Movie* self, SEL, VLRequest*, VLContext* context) {
  context->appendZeroElementIDComponent();
  id result = nil;
  KS_DURING
    result = actionOf(self, context);
  KS_HANDLER
    context->deleteLastElementIDComponent();
    localException->raise();
  KS_ENDHANDLER
  context->deleteLastElementIDComponent();
  return result;
}

void takeNothing(Movie*, SEL, VLRequest*, VLContext*) {}

}  // namespace

KS_CLASS_DEFINITION(VLCinemora, VLDynamicElement);
KS_REGISTER_CLASS(VLCinemora,
                  {ks::method<init>("initWithName:associations:template:"), ks::method<dealloc>("dealloc"),
                   ks::method<booleanValue>("booleanValueOfBinding:inComponent:"),
                   ks::method<addToResponse>("addToResponse:tag:value:"),
                   ks::method<prefixedURL>("_prefixedURL:inContext:"), ks::method<generateURL>("_generateURL:"),
                   ks::method<addHRef>("addHRefToResponse:inContext:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<takeNothing>("takeValuesFromRequest:inContext:")},
                  {});
