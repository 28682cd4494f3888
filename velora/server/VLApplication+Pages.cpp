// The category Pages of VLApplication: pages and dynamic elements made by
// name through the cache of component definitions. The cache is keyed by
// (name, language), (name) and (name, "LanguageNeutral"); a miss is kept as
// the not-found marker, so a name is looked up once per key. Definitions
// come from the "<name>.vl" directories of the application and of the
// frameworks that bear components, or, for a compiled component class
// without a directory, from the class's bundle. Callers hold the
// application's lock around the cache; the cache also has a lock of its
// own, since the template reader asks while it holds a bundle's lock, and
// the application's lock is taken before bundle locks elsewhere. Nothing
// takes a bundle's lock while holding the cache's.
#include <atomic>
#include <mutex>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLResourceManager.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

std::once_flag warnedPage, warnedElement;

// The not-found marker: compared by identity, never handed out.
KSString* notFound() { return str<"<VLComponentDefinition not found>">(); }


VLBundle* applicationBundle() { return ks::as<VLBundle>(velora::applicationBundle()); }

// ---- Component-bearing frameworks: recomputed when frameworks were loaded.

std::mutex frameworksMutex;
KSArray* bearingFrameworks = nil;
uint32_t bearingFrameworksFrom = 0xFFFFFFFF;

KSArray* initBearingFrameworks(App*, SEL, KSArray* bundles) {
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < bundles->count(); i++) {
    KSBundle* bundle = ks::as<KSBundle>(bundles->objectAtIndex(i));
    id flag = bundle->infoDictionary() ? bundle->infoDictionary()->objectForKey(str<"Has_VLComponents">()) : nil;
    if (!flag) continue;
    KSString* text = ks::rootFace(flag)->description();
    if (text->isEqualToString(str<"NO">())) continue;
    names->addObject(bundle->bundlePath()->lastPathComponent()->stringByDeletingPathExtension());
  }
  return names;
}

KSArray* componentBearingFrameworks(App* self, SEL) {
  KSArray* all = KSBundle::class_()->allFrameworks();
  std::lock_guard<std::mutex> held(frameworksMutex);
  if (all->count() != bearingFrameworksFrom) {
    KSArray* names = ks::send<KSArray*>(self, sel<"_initComponentBearingFrameworksFromBundleArray:">(), all);
    KSRelease(bearingFrameworks);
    bearingFrameworks = KSRetain(names);
    bearingFrameworksFrom = all->count();
  }
  return KSAutorelease(KSRetain(bearingFrameworks));
}

// ---- Component definitions.

std::recursive_mutex definitionCacheMutex;

id newDefinition(KSString* name, KSString* path, KSString* baseURL, KSString* framework) {
  Class cls = velora::classNamed("VLComponentDefinition");
  if (!cls) return nil;
  id made = ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()),
                         sel<"initWithName:path:baseURL:frameworkName:">(), name, path, baseURL, framework);
  return KSAutorelease(made);
}

id loadDefinition(App* self, SEL, KSString* name, KSString* language) {
  VLResourceManager* manager = self->resourceManager();
  if (!manager) return nil;
  KSString* file = name->stringByAppendingPathExtension(str<"vl">());
  KSString* framework = nil;
  KSString* path = manager->pathForResourceNamed_inFramework_language(file, nil, language);
  if (!path) {
    KSArray* frameworks = ks::send<KSArray*>(self, sel<"_componentBearingFrameworks">());
    for (uint32_t i = 0; !path && i < frameworks->count(); i++) {
      framework = ks::as<KSString>(frameworks->objectAtIndex(i));
      path = manager->pathForResourceNamed_inFramework_language(file, framework, language);
    }
  }
  if (!path) return nil;
  KSArray* languages = language ? KSArray::class_()->arrayWithObject(language) : nil;
  KSString* url = manager->urlForResourceNamed_inFramework_languages_request(file, framework, languages, nil);
  return newDefinition(name, path, url, framework);
}

// Whether the cache was given anything but a component definition or the
// marker since it was last emptied: a reset then asks whatever it holds.
std::atomic<bool> cachedOtherThanDefinitions{false};

void noteCached(id found) {
  if (found == notFound() || cachedOtherThanDefinitions.load(std::memory_order_relaxed)) return;
  Class definition = velora::classNamed("VLComponentDefinition");
  if (!definition || !velora::inheritsFrom(ks::rootFace(found)->isa, definition))
    cachedOtherThanDefinitions.store(true, std::memory_order_relaxed);
}

// The cached entry under the keys, loading and caching it on a miss.
id cachedOrLoaded(App* self, KSString* name, KSString* language) {
  VLMultiKeyDictionary* cache = self->_componentDefinitionCache;
  id found = language ? cache->objectForKeys(name, language) : cache->objectForKeys(name);
  if (found) return found;
  found = ks::send<id>(self, sel<"_loadComponentDefinitionWithName:language:">(), name, language);
  if (!found) found = notFound();
  noteCached(found);
  if (language) cache->setObject_forKeys(found, name, language);
  else cache->setObject_forKeys(found, name);
  return found;
}

id componentDefinition(App* self, SEL, KSString* name, KSArray* languages) {
  std::lock_guard<std::recursive_mutex> held(definitionCacheMutex);
  VLMultiKeyDictionary* cache = self->_componentDefinitionCache;
  uint32_t count = languages ? languages->count() : 0;
  for (uint32_t i = 0; i <= count; i++) {
    KSString* language = i < count ? ks::as<KSString>(languages->objectAtIndex(i)) : nil;
    id found = cachedOrLoaded(self, name, language);
    if (found != notFound()) return found;
  }
  if (id neutral = cache->objectForKeys(name, str<"LanguageNeutral">())) return neutral;
  // A compiled component without a component directory.
  Class component = velora::classNamed("VLComponent");
  KSString* className = name->lastPathComponent();
  Class cls = velora::classNamed(className->cString());
  if (component && cls && velora::inheritsFrom(cls, component)) {
    KSString* bundlePath = KSBundle::class_()->bundleForClass(cls)->bundlePath();
    id made = newDefinition(name, bundlePath, str<"/ERROR/RelativeUrlsNotSupportedWhenComponentHasNoWrapper">(),
                            bundlePath->lastPathComponent()->stringByDeletingPathExtension());
    if (made) {
      noteCached(made);
      cache->setObject_forKeys(made, name, str<"LanguageNeutral">());
      return made;
    }
  }
  ks::raise(KSGenericException, "Unable to create component definition for %@.", name);
}

// ---- Pages and elements.

id privatePageWithName(App* self, SEL, KSString* name, VLContext* context) {
  if (!context)
    ks::raise(KSGenericException, "%@: Unable to create page '%@'.  No context was passed.", self, name);
  if (!name) name = str<"Main">();
  id page = nil;
  {
    ks::HeldLock held(velora::applicationLock(self));
    id definition = ks::send<id>(self, sel<"_componentDefinitionWithName:languages:">(), name, context->_languages());
    if (definition) {
      page = ks::send<id>(definition, sel<"componentInstanceInContext:">(), context);
      if (page) {
        ks::send<void>(page, sel<"_awakeInContext:">(), context);
        ks::send<void>(page, sel<"_setIsPage:">(), YES);
      }
    }
  }
  if (!page) ks::raise(KSGenericException, "%@: Unable to create page '%@'.", self, name);
  return page;
}

id pageWithName(App* self, SEL, KSString* name, VLContext* context) {
  if (velora::useEarlierRelease(self, warnedPage, sel<"pageWithName:">(),
                 "/ implement -pageWithName:inContext: instead when porting to 4.0 request handling."))
    return ks::send<id>(self, sel<"pageWithName:">(), name);
  return ks::send<id>(self, sel<"_pageWithName:inContext:">(), name, context);
}

id pageWithNameForRequest(App* self, SEL, KSString* name, VLRequest* request) {
  return ks::send<id>(self, sel<"pageWithName:inContext:">(), name,
                      VLContext::class_()->contextWithRequest(request));
}

id privateDynamicElement(App* self, SEL, KSString* name, KSDictionary* associations, id element,
                         KSArray* languages) {
  if (!name)
    ks::raise(KSInvalidArgumentException, "%@: No name provided for dynamic element creation.", self);
  Class dynamic = velora::classNamed("VLDynamicElement");
  VLBundle* bundle = applicationBundle();
  Class cls = bundle && dynamic ? bundle->compiledClassWithName_superclass(name, dynamic) : nil;
  if (cls)
    return KSAutorelease(ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()),
                                      sel<"initWithName:associations:template:">(), name, associations, element));
  id definition = ks::send<id>(self, sel<"_componentDefinitionWithName:languages:">(), name, languages);
  return ks::send<id>(definition, sel<"componentReferenceWithAssociations:template:">(), associations, element);
}

id dynamicElement(App* self, SEL, KSString* name, KSDictionary* associations, id element, KSArray* languages) {
  if (velora::useEarlierRelease(self, warnedElement, sel<"dynamicElementWithName:associations:template:">(),
                 "/ implement -dynamicElementWithName:associations:template:(VLElement*)anElement languages: "
                 "instead when porting to 4.0 request handling."))
    return ks::send<id>(self, sel<"dynamicElementWithName:associations:template:">(), name, associations, element);
  return ks::send<id>(self, sel<"_dynamicElementWithName:associations:template:languages:">(), name, associations,
                      element, languages);
}

// ---- Cache resets.

// The definitions a reset asks, each retained until the reset is over.
struct HeldDefinitions {
  std::vector<id> held;
  ~HeldDefinitions() {
    for (id definition : held) KSRelease(definition);
  }
  static void add(id definition, void* into) { static_cast<HeldDefinitions*>(into)->held.push_back(KSRetain(definition)); }
};

void resetCache(App* self, SEL) {
  // Every definition caching, with the application: nothing to clear.
  if (!cachedOtherThanDefinitions.load(std::memory_order_relaxed) && !velora::definitionsAskedAtReset() &&
      self->isCachingEnabled())
    return;
  ks::HeldLock held(velora::applicationLock(self));
  HeldDefinitions definitions;
  {
    std::lock_guard<std::recursive_mutex> cacheHeld(definitionCacheMutex);
    if (VLMultiKeyDictionary* cache = self->_componentDefinitionCache)
      vl::eachValue(cache, &HeldDefinitions::add, &definitions);
  }
  // Cleared outside the cache's lock: clearing takes each definition's bundle lock.
  for (id definition : definitions.held) {
    if (definition == notFound()) continue;
    if (!ks::send<BOOL>(definition, sel<"isCachingEnabled">())) ks::send<void>(definition, sel<"_clearCache">());
  }
  if (!self->isCachingEnabled())
    if (VLBundle* bundle = applicationBundle()) bundle->clearCache();
}

void resetCacheForGeneration(App* self, SEL) {
  ks::HeldLock held(velora::applicationLock(self));
  {
    std::lock_guard<std::recursive_mutex> cacheHeld(definitionCacheMutex);
    if (self->_componentDefinitionCache) self->_componentDefinitionCache->removeAllObjects();
    cachedOtherThanDefinitions.store(false, std::memory_order_relaxed);
  }
  if (VLBundle* bundle = applicationBundle()) bundle->clearCache();
}

// The bundle the application's own resources are looked for in.
KSBundle* mainBundle(id, SEL) { return KSBundle::class_()->mainBundle(); }

}  // namespace

namespace velora {
id applicationBundle() {
  Class manager = classNamed("VLResourceManager");
  return manager ? reinterpret_cast<id>(ks::asClass<VLResourceManager>(manager)->_applicationVLBundle()) : nil;
}
}  // namespace velora

KS_REGISTER_CATEGORY(VLApplication, Pages,
                     {ks::method<pageWithName>("pageWithName:inContext:"),
                      ks::method<privatePageWithName>("_pageWithName:inContext:"),
                      ks::method<pageWithNameForRequest>("pageWithName:forRequest:"),
                      ks::method<dynamicElement>("dynamicElementWithName:associations:template:languages:"),
                      ks::method<privateDynamicElement>("_dynamicElementWithName:associations:template:languages:"),
                      ks::method<componentDefinition>("_componentDefinitionWithName:languages:"),
                      ks::method<loadDefinition>("_loadComponentDefinitionWithName:language:"),
                      ks::method<componentBearingFrameworks>("_componentBearingFrameworks"),
                      ks::method<initBearingFrameworks>("_initComponentBearingFrameworksFromBundleArray:"),
                      ks::method<resetCache>("_resetCache"),
                      ks::method<resetCacheForGeneration>("_resetCacheForGeneration")},
                     {ks::method<mainBundle>("_mainBundle")});
