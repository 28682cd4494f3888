// The component stand-ins' operations (see component_stand_ins.h).
#include "velora/server/tests/component_stand_ins.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;

// ---- VLComponent.

void awakeInContext(VLComponent* self, SEL, VLContext* context) { self->_context = context; }
void sleepInContext(VLComponent* self, SEL, VLContext*) { self->_context = nil; }

void setIsPage(VLComponent* self, SEL, BOOL flag) { self->_isPage = flag; }
BOOL isPage(VLComponent* self, SEL) { return self->_isPage; }
VLContext* context(VLComponent* self, SEL) { return self->_context; }
KSString* name(VLComponent* self, SEL) { return self->_name; }
KSString* descriptionForResponse(VLComponent* self, SEL, id, id) { return self->_name; }
BOOL requiresVLF35(VLComponent*, SEL) { return NO; }
id componentDefinition(VLComponent* self, SEL) { return self->_definition; }

VLResponse* generateResponse(VLComponent* self, SEL) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setHeader_forKey(ks::str<"text/html">(), ks::str<"content-type">());
  ks::send<void>(self, sel<"appendToResponse:inContext:">(), response, self->_context);
  return response;
}

void componentDealloc(VLComponent* self, SEL _cmd) {
  KSRelease(self->_name);
  KSRelease(self->_definition);
  ks::sendSuper<void>(&VLComponent::_obrt_class, self, _cmd);
}

// ---- VLComponentDefinition.

id initDefinition(VLComponentDefinition* self, SEL, KSString* name, KSString* path, KSString* baseURL,
                  KSString* framework) {
  self = ks::sendSuper<VLComponentDefinition*>(&VLComponentDefinition::_obrt_class, self, sel<"init">());
  self->_name = KSRetain(name);
  self->_path = KSRetain(path);
  self->_baseURL = KSRetain(baseURL);
  self->_frameworkName = KSRetain(framework);
  self->_cachingEnabled = YES;
  Class named = KSClassFromString(name->lastPathComponent());
  Class base = VLComponent::class_();
  self->_componentClass = named && velora::inheritsFrom(named, base) ? named : base;
  return self;
}

VLComponent* newInstance(VLComponentDefinition* self) {
  VLComponent* made =
      ks::as<VLComponent>(ks::send<id>(ks::send<id>(ks::classAsObject(self->_componentClass), sel<"alloc">()),
                                       sel<"init">()));
  made->_name = KSRetain(self->_name);
  made->_definition = KSRetain(self);
  return KSAutorelease(made);
}

id componentInstanceInContext(VLComponentDefinition* self, SEL, VLContext* context) {
  if (!context) ks::raise(KSInvalidArgumentException, "<%@> No context for a component instance.", self->_name);
  VLComponent* made = newInstance(self);
  ks::send<void>(made, sel<"_awakeInContext:">(), context);
  return made;
}

id componentReference(VLComponentDefinition* self, SEL, id, id) { return newInstance(self); }
BOOL isCachingEnabled(VLComponentDefinition* self, SEL) { return self->_cachingEnabled; }
void clearCache(VLComponentDefinition* self, SEL) { self->_clears++; }
Class componentClass(VLComponentDefinition* self, SEL) { return self->_componentClass; }

void definitionDealloc(VLComponentDefinition* self, SEL _cmd) {
  KSRelease(self->_name);
  KSRelease(self->_path);
  KSRelease(self->_baseURL);
  KSRelease(self->_frameworkName);
  ks::sendSuper<void>(&VLComponentDefinition::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(VLComponent, VLElement);
KS_REGISTER_CLASS(VLComponent,
                  {ks::method<awakeInContext>("_awakeInContext:"), ks::method<sleepInContext>("_sleepInContext:"),
                   ks::method<setIsPage>("_setIsPage:"), ks::method<isPage>("_isPage"),
                   ks::method<context>("context"), ks::method<name>("name"),
                   ks::method<generateResponse>("generateResponse"),
                   ks::method<descriptionForResponse>("descriptionForResponse:inContext:"),
                   ks::method<requiresVLF35>("_requiresVLF35RequestHandling"),
                   ks::method<componentDefinition>("_componentDefinition"),
                   ks::method<componentDealloc>("dealloc")},
                  {}, {});
KS_CLASS_DEFINITION(VLComponentDefinition, KSObject);
KS_REGISTER_CLASS(VLComponentDefinition,
                  {ks::method<initDefinition>("initWithName:path:baseURL:frameworkName:"),
                   ks::method<componentInstanceInContext>("componentInstanceInContext:"),
                   ks::method<componentReference>("componentReferenceWithAssociations:template:"),
                   ks::method<isCachingEnabled>("isCachingEnabled"), ks::method<clearCache>("_clearCache"),
                   ks::method<componentClass>("componentClass"), ks::method<definitionDealloc>("dealloc")},
                  {}, {});
