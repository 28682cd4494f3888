// The root group of VLComponent: making an instance from its definition's
// hand-over, freeing, copying and archiving it, its names, caching, the
// private accessors and the subcomponent table. A component belongs to one
// session, which serves one request at a time, so instances take no lock;
// the class-wide template-name table has one.
#include "velora/pages/elements/VLComponent.h"

#include <mutex>
#include <unordered_map>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;
using ks::str;

VLApplication* application() { return ks::as<VLApplication>(VLApp); }
id object(VLComponent* component) { return reinterpret_cast<id>(component); }  // a component is an object

// ---- The template-name table: all instances of a class share the
// template name of the first one made.

std::mutex templateNamesMutex;
std::unordered_map<Class, KSString*>& templateNames() {
  static auto* names = new std::unordered_map<Class, KSString*>(32);
  return *names;
}

// The name's own last component is worked out only while the class has
// none remembered: every page made by name comes here.
KSString* templateNameFromClass(VLComponent* self, SEL, Class cls) {
  auto own = [self] { return self->_name ? self->_name->lastPathComponent() : nil; };
  if (cls == VLComponent::class_()) return own();
  std::lock_guard<std::mutex> held(templateNamesMutex);
  KSString*& remembered = templateNames()[cls];
  if (!remembered)
    if (KSString* name = own()) remembered = ks::as<KSString>(name->copy());
  return remembered;
}

// ---- Making and freeing.

// The definition that makes the instance is the one its look-up by name
// would find: kept as that look-up keeps it.
VLComponentDefinition* keepDefinition(VLComponent* self, VLComponentDefinition* definition) {
  if (self->_caching && !self->_componentDefinition) self->_componentDefinition = KSRetain(definition);
  return definition;
}

VLComponent* initComponent(VLComponent* self, SEL) {
  // Taken over at once: a component made later on this thread without a
  // definition must not find them.
  KSString* pending = VLGlobalComponentName;
  VLContext* context = VLGlobalContext;
  VLComponentDefinition* handed = VLGlobalComponentDefinition;
  VLGlobalComponentName = nil;
  VLGlobalContext = nil;
  VLGlobalComponentDefinition = nil;
  if (handed && (!pending || handed->_name != pending)) handed = nil;
  self = ks::sendSuper<VLComponent*>(&VLComponent::_obrt_class, self, sel<"init">());
  if (!self) {
    _VLComponentInitUnlock();
    ks::raise(KSInvalidArgumentException,
              "<VLComponent>: Cannot initialize component with name '%@' because the component's '-init' method "
              "returned nil.\n",
              pending);
  }
  KS_DURING
    self->_requiresVLF35RequestHandling = velora::requiresEarlierRelease(VLApp) ? YES : NO;
    self->_setContext(context);
    KSString* name = pending;
    if (!name && self->isa != VLComponent::class_()) name = KSStringFromClass(self->isa);
    if (!name) ks::raise(KSInvalidArgumentException, "<VLComponent>: Cannot determine component name.");
    self->_name = ks::as<KSString>(name->copyWithZone(self->zone()));
    self->_templateName = KSRetain(ks::send<KSString*>(self, sel<"_templateNameFromClass:">(), self->isa));
    self->_isPage = NO;
    self->_subcomponents = nil;
    self->_caching = application() ? application()->isCachingEnabled() : YES;
    VLComponentDefinition* definition = handed ? keepDefinition(self, handed) : self->_componentDefinition_();
    if (definition) definition->_finishInitializingComponent(self);
    self->_isSynchronized = self->synchronizesVariablesWithBindings();
  KS_HANDLER
    _VLComponentInitUnlock();
    self->release();
    ks::raiseReason(localException->name(),
                    ks::format("<VLComponent>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  _VLComponentInitUnlock();
  return self;
}

void privateDealloc(VLComponent*, SEL) {}

void dealloc(VLComponent* self, SEL) {
  VLComponentDefinition* definition = self->_componentDefinition;
  if (!definition && self->_name && application()) {
    // Looked up again for a component that does not cache it; a name no
    // longer found leaves nobody to tell.
    KS_DURING
      definition = self->_componentDefinition_();
    KS_HANDLER
      definition = nil;
    KS_ENDHANDLER
  }
  definition->_notifyObserversForDyingComponent(self);
  ks::send<void>(self, sel<"_dealloc">());
  KSRelease(self->_context);
  self->_session = nil;
  KSRelease(self->_name);
  KSRelease(self->_subcomponents);
  KSRelease(self->_templateName);
  KSRelease(self->_template);
  KSRelease(self->_componentDefinition);
  KSRelease(self->_keys);
  KSRelease(self->_associations);
  KSRelease(self->_childTemplate);
  ks::sendSuper<void>(&VLComponent::_obrt_class, self, sel<"dealloc">());
}

id copyWithZone(VLComponent* self, SEL, KSZone* zone) {
  _VLComponentInitLock();
  VLGlobalComponentName = self->_name;
  VLGlobalContext = self->_context;
  VLGlobalComponentDefinition = nil;  // the copy's is looked up by its name
  id made = ks::send<id>(ks::send<id>(ks::classAsObject(self->isa), sel<"allocWithZone:">(), zone), sel<"init">());
  VLComponent* copy = ks::as<VLComponent>(made);
  copy->_isPage = self->_isPage;
  if (KSMutableDictionary* subcomponents = self->_subcomponents) {
    KSEnumerator* ids = subcomponents->keyEnumerator();
    while (KSString* elementID = ks::as<KSString>(ids->nextObject())) {
      id sub = ks::rootFace(subcomponents->objectForKey(elementID))->copyWithZone(zone);
      copy->_setSubcomponent_forElementWithID(ks::as<VLComponent>(sub), elementID);
      ks::rootFace(sub)->release();
    }
  }
  return made;
}

// ---- Archiving: name, template name, four "Y"/"N" flags, element ID and
// subcomponent pairs, and an empty string that ends them.

KSString* flag(BOOL value) { return value ? str<"Y">() : str<"N">(); }

void encodeWithCoder(VLComponent* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_name);
  coder->encodeObject(self->_templateName);
  coder->encodeObject(flag(self->_isPage));
  coder->encodeObject(flag(self->isCachingEnabled()));
  coder->encodeObject(flag(self->_isSynchronized));
  coder->encodeObject(flag(self->_requiresVLF35RequestHandling));
  if (KSMutableDictionary* subcomponents = self->_subcomponents) {
    KSEnumerator* ids = subcomponents->keyEnumerator();
    while (id elementID = ids->nextObject()) {
      coder->encodeObject(elementID);
      coder->encodeObject(subcomponents->objectForKey(elementID));
    }
  }
  coder->encodeObject(str<"">());
}

BOOL decodeFlag(KSCoder* coder) {
  KSString* text = ks::as<KSString>(coder->decodeObject());
  return text && text->isEqualToString(str<"Y">());
}

VLComponent* initWithCoder(VLComponent* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<VLComponent*>(&VLComponent::_obrt_class, self, sel<"init">());
  if (!self) return self;
  KSZone* zone = coder->objectZone();
  coder->setObjectZone(self->zone());
  KS_DURING
    self->_name = KSRetain(ks::as<KSString>(coder->decodeObject()));
    self->_templateName = KSRetain(ks::as<KSString>(coder->decodeObject()));
    self->_isPage = decodeFlag(coder);
    self->setCachingEnabled(decodeFlag(coder));
    self->_isSynchronized = decodeFlag(coder);
    self->_requiresVLF35RequestHandling = decodeFlag(coder);
    for (;;) {
      KSString* elementID = ks::as<KSString>(coder->decodeObject());
      if (!elementID || !elementID->length()) break;
      id sub = coder->decodeObject();
      if (!self->_subcomponents) self->_subcomponents = KSMutableDictionary::class_()->alloc()->init();
      self->_subcomponents->setObject_forKey(sub, elementID);
    }
  KS_HANDLER
    coder->setObjectZone(zone);
    ks::raiseReason(localException->name(), localException->reason());
  KS_ENDHANDLER
  coder->setObjectZone(zone);
  return self;
}

KSString* description(VLComponent* self, SEL) {
  return ks::format("<%@: 0x%x name=%@ subcomponents=0x%x>", KSStringFromClass(self->isa),
                    static_cast<const void*>(self), self->_name, static_cast<const void*>(self->_subcomponents));
}

KSString* name(VLComponent* self, SEL) { return self->_name; }
KSString* path(VLComponent* self, SEL) { return self->_componentDefinition_()->path(); }
KSString* baseURL(VLComponent* self, SEL) { return self->_componentDefinition_()->baseURL(); }
KSString* frameworkName(VLComponent* self, SEL) { return self->_componentDefinition_()->frameworkName(); }
BOOL requiresVLF35(VLComponent* self, SEL) { return self->_requiresVLF35RequestHandling; }

// ---- Caching.

void setCachingEnabled(VLComponent* self, SEL, BOOL flag) { self->_caching = flag; }
BOOL isCachingEnabled(VLComponent* self, SEL) { return self->_caching; }

// ---- Private.

void setContext(VLComponent* self, SEL, VLContext* context) {
  if (self->_context == context) return;
  VLContext* old = self->_context;
  self->_context = KSRetain(context);
  KSAutorelease(old);
}

void setIsPage(VLComponent* self, SEL, BOOL flag) { self->_isPage = flag; }
BOOL isPage(VLComponent* self, SEL) { return self->_isPage; }
KSString* templateName(VLComponent* self, SEL) { return self->_templateName; }
VLElement* childTemplate(VLComponent* self, SEL) { return self->_childTemplate; }

VLComponentDefinition* componentDefinition(VLComponent* self, SEL) {
  if (self->_componentDefinition) return self->_componentDefinition;
  VLApplication* app = application();
  if (!app) return nil;
  id found;
  {
    ks::HeldLock held(velora::applicationLock(app));
    found = app->_componentDefinitionWithName_languages(self->_name, self->_context->_languages());
  }
  VLComponentDefinition* definition = ks::as<VLComponentDefinition>(found);
  if (self->_caching) self->_componentDefinition = KSRetain(definition);
  return definition;
}

VLElement* componentTemplate(VLComponent* self, SEL) {
  if (self->_template) return self->_template;
  VLElement* found = self->templateWithName(self->_templateName);
  if (self->_caching) self->_template = KSRetain(found);
  return found;
}

VLElement* templateWithName(VLComponent* self, SEL, KSString* name) {
  return self->_componentDefinition_()->templateWithName_languages(name, self->_context->_languages());
}

// ---- Subcomponents.

void setSubcomponent(VLComponent* self, SEL, VLComponent* component, KSString* elementID) {
  if (!elementID || !elementID->length())
    ks::raise(KSInvalidArgumentException, "%@: No element ID was provided for subcomponent.", object(self));
  if (!self->_subcomponents) self->_subcomponents = KSMutableDictionary::class_()->alloc()->init();
  if (component) self->_subcomponents->setObject_forKey(object(component), elementID);
  else self->_subcomponents->removeObjectForKey(elementID);
}

VLComponent* subcomponent(VLComponent* self, SEL, KSString* elementID) {
  return ks::as<VLComponent>(self->_subcomponents ? self->_subcomponents->objectForKey(elementID) : nil);
}

}  // namespace

KS_CLASS_DEFINITION(VLComponent, VLElement);
KS_REGISTER_CLASS(VLComponent,
                  {ks::method<templateNameFromClass>("_templateNameFromClass:"), ks::method<initComponent>("init"),
                   ks::method<privateDealloc>("_dealloc"), ks::method<dealloc>("dealloc"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<encodeWithCoder>("encodeWithCoder:"),
                   ks::method<initWithCoder>("initWithCoder:"), ks::method<description>("description"),
                   ks::method<name>("name"), ks::method<path>("path"), ks::method<baseURL>("baseURL"),
                   ks::method<frameworkName>("frameworkName"),
                   ks::method<requiresVLF35>("requiresVLF35RequestHandling")},
                  {});
KS_REGISTER_CATEGORY(VLComponent, VLCachingPolicy,
                     {ks::method<setCachingEnabled>("setCachingEnabled:"),
                      ks::method<isCachingEnabled>("isCachingEnabled")});
KS_REGISTER_CATEGORY(VLComponent, VLComponentPrivate,
                     {ks::method<setContext>("_setContext:"), ks::method<setIsPage>("_setIsPage:"),
                      ks::method<isPage>("_isPage"), ks::method<templateName>("_templateName"),
                      ks::method<componentDefinition>("_componentDefinition"),
                      ks::method<componentTemplate>("_template"), ks::method<childTemplate>("_childTemplate")});
KS_REGISTER_CATEGORY(VLComponent, VLResourceManagement, {ks::method<templateWithName>("templateWithName:")});
KS_REGISTER_CATEGORY(VLComponent, VLSubcomponentManagementPrivate,
                     {ks::method<setSubcomponent>("_setSubcomponent:forElementWithID:"),
                      ks::method<subcomponent>("_subcomponentForElementWithID:")});
