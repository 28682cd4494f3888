// VLResourceManager's process-wide state, its caches and its answers. The
// class initialiser makes the application's resource bundle and component
// bundle, the MIME map and the strings-table cache once. An instance's
// caches only grow (except the data cache, which is bounded in records
// and in the age of temporary ones) and change under _selfLock,
// which exists only while the adaptors dispatch requests concurrently; it
// is recursive because the URL operation calls the path and data-cache
// operations.
#include "velora/server/VLResourceManager.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSDate.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLCaseInsensitiveDictionary.h"
#include "velora/server/VLDataCacheOrder.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResourcePaths.h"
#include "velora/server/VLURLValuedElementData.h"

namespace {

using ks::sel;
using ks::str;
using Manager = VLResourceManager;

VLDeployedBundle* TheAppProjectBundle = nil;
VLBundle* TheAppVLBundle = nil;
VLCaseInsensitiveDictionary* TheContentTypes = nil;
VLMultiKeyDictionary* TheStringsTableDictionary = nil;

KSString* notFoundMarker() { return str<"NotFoundMarker">(); }
KSString* nilText(KSString* s) { return s ? s : str<"*nil*">(); }

// The compiled application class; VLApplication while no main program stored one.
Class applicationClass() {
  Class cls = velora::compiledApplicationClass();
  return cls ? cls : static_cast<Class>(VLApplication::class_());
}

VLApplication::Meta<VLApplication>* appMeta() { return ks::asClass<VLApplication>(applicationClass()); }

KSBundle* applicationMainBundle() {
  Class cls = applicationClass();
  if (ks::send<BOOL>(cls, sel<"respondsToSelector:">(), sel<"_mainBundle">()))
    return ks::send<KSBundle*>(cls, sel<"_mainBundle">());
  return KSBundle::class_()->mainBundle();
}

VLDeployedBundle* initAppBundle() {
  VLDeployedBundle* deployed = applicationMainBundle()->deployedBundle();
  VLProjectBundle* project = deployed->projectBundle();
  if (!project) return deployed;
  if (appMeta()->isDebuggingEnabled())
    KSLog(str<"Application project found: Will locate resources in \"%@\" rather than \"%@\".">(),
          project->bundlePath(), deployed->bundlePath());
  return project;
}

VLBundle* initApplicationVLBundle() {
  KSString* base = appMeta()->applicationBaseURL();
  if (!base || base->isEqualToString(str<"Undefined">())) base = str<"/Undefined">();
  KSString* url = ks::format("%@/%@", base, TheAppProjectBundle->wrapperName());
  KSString* path = TheAppProjectBundle->bundlePath();
  VLApplication::class_()->_debugWithFormat(str<"The applicationPath: %@">(), path);
  VLApplication::class_()->_debugWithFormat(str<"The applicationBaseURL: %@">(), url);
  return VLBundle::class_()->alloc()->initWithPath_baseURL(path, url);
}

}  // namespace

namespace velora {

VLCaseInsensitiveDictionary* contentTypesOfBundle(KSBundle* bundle) {
  KSString* path = bundle->pathForResource_ofType(str<"MIME">(), str<"plist">());
  if (!path)
    ks::raise(KSInternalInconsistencyException, "%@: Problem locating %@.%@ needed for serving resources",
              KSStringFromClass(VLResourceManager::class_()), str<"MIME">(), str<"plist">());
  KSDictionary* map = KSDictionary::class_()->dictionaryWithContentsOfFile(path);
  if (!map)
    ks::raise(KSInternalInconsistencyException, "%@: Problem reading MIME mapping file '%@'",
              KSStringFromClass(VLResourceManager::class_()), path);
  return VLCaseInsensitiveDictionary::class_()->dictionaryWithDictionary(map);
}

}  // namespace velora

namespace {

VLCaseInsensitiveDictionary* initContentTypes() {
  return KSRetain(velora::contentTypesOfBundle(KSBundle::class_()->bundleForClass(VLResourceManager::class_())));
}

void initialize(Class self, SEL) {
  if (self != VLResourceManager::class_()) return;
  TheAppProjectBundle = KSRetain(initAppBundle());
  TheAppVLBundle = initApplicationVLBundle();
  TheContentTypes = initContentTypes();
  TheStringsTableDictionary = VLMultiKeyDictionary::class_()->alloc()->init();
}

VLBundle* applicationVLBundle(Class, SEL) { return TheAppVLBundle; }

// Every framework linked or loaded, main bundle excluded.
KSArray* loadedFrameworks() { return KSBundle::class_()->allFrameworks(); }

KSArray* initFrameworkClassPaths() {
  KSMutableArray* directories = KSMutableArray::class_()->array();
  KSMutableArray* bundles = KSMutableArray::class_()->array();
  if (KSBundle* main = KSBundle::class_()->mainBundle()) bundles->addObject(main);
  bundles->addObjectsFromArray(loadedFrameworks());
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  for (uint32_t i = 0; i < bundles->count(); i++) {
    KSString* directory = ks::as<KSBundle>(bundles->objectAtIndex(i))
                              ->bundlePath()
                              ->stringByAppendingPathComponent(str<"WebServerResources/Java">());
    BOOL isDirectory = NO;
    if (files->fileExistsAtPath_isDirectory(directory, &isDirectory) && isDirectory) directories->addObject(directory);
  }
  return KSArray::class_()->alloc()->initWithArray(directories);
}

BOOL saysYes(KSDictionary* info, const char* key) {
  id value = info->objectForKey(KSString::class_()->stringWithCString(key));
  return value && ks::send<KSString*>(value, sel<"description">())->uppercaseString()->isEqualToString(str<"YES">());
}

BOOL doesApplicationRequireJavaVirtualMachine() {
  KSMutableArray* bundles = KSMutableArray::class_()->array();
  if (KSBundle* main = KSBundle::class_()->mainBundle()) bundles->addObject(main);
  bundles->addObjectsFromArray(loadedFrameworks());
  for (uint32_t i = 0; i < bundles->count(); i++) {
    KSDictionary* info = ks::as<KSBundle>(bundles->objectAtIndex(i))->infoDictionary();
    if (info && (saysYes(info, "KSJavaNeeded") || saysYes(info, "KSJavaAware"))) return YES;
  }
  return NO;
}

// The deployed bundle of a framework, or its project when one is on the search path.
VLDeployedBundle* resourceBundleOfFramework(KSBundle* framework) {
  VLDeployedBundle* deployed = VLDeployedBundle::class_()->bundleWithPath(framework->bundlePath());
  VLProjectBundle* project = deployed ? deployed->projectBundle() : nil;
  if (!project) return deployed;
  if (VLApp)
    ks::as<VLApplication>(VLApp)->debugWithFormat(
        str<"Framework project found: Will locate resources in \"%@\" rather than \"%@\".">(), project->projectPath(),
        framework->bundlePath());
  return project;
}

VLDeployedBundle* locateBundleForFrameworkNamed(KSString* name) {
  KSString* wrapper = name->stringByAppendingPathExtension(str<"framework">());
  KSArray* frameworks = loadedFrameworks();
  for (uint32_t i = 0; i < frameworks->count(); i++) {
    KSBundle* framework = ks::as<KSBundle>(frameworks->objectAtIndex(i));
    if (framework->bundlePath()->lastPathComponent()->pathIsEqualToString(wrapper))
      return resourceBundleOfFramework(framework);
  }
  return nil;
}

// ---- Instance side.

Manager* init(Manager* self, SEL) {
  self = ks::sendSuper<Manager*>(&Manager::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  VLApplication* app = ks::as<VLApplication>(VLApp);
  if (app && app->adaptorsDispatchRequestsConcurrently()) self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
  self->_frameworkClassPaths = initFrameworkClassPaths();
  velora::validateAPIOrRelease(self);
  self->_frameworkProjectBundles = KSMutableDictionary::class_()->alloc()->init();
  self->_appURLs = KSMutableDictionary::class_()->alloc()->init();
  self->_frameworkURLs = VLMultiKeyDictionary::class_()->alloc()->init();
  self->_appPaths = KSMutableDictionary::class_()->alloc()->init();
  self->_frameworkPaths = VLMultiKeyDictionary::class_()->alloc()->init();
  self->_urlValuedElementsData = KSMutableDictionary::class_()->alloc()->init();
  self->_dataCacheOrder = new velora::DataCacheOrder;
  ks::send<void>(self, sel<"_initFrameworkProjectBundles">());
  self->_applicationRequiresJavaVirtualMachine = doesApplicationRequireJavaVirtualMachine();
  return self;
}

void dealloc(Manager* self, SEL _cmd) {
  KSRelease(self->_frameworkProjectBundles);
  KSRelease(self->_appURLs);
  KSRelease(self->_frameworkURLs);
  KSRelease(self->_appPaths);
  KSRelease(self->_frameworkPaths);
  KSRelease(self->_urlValuedElementsData);
  delete self->_dataCacheOrder;
  KSRelease(self->_frameworkClassPaths);
  KSRelease(self->_selfLock);
  ks::sendSuper<void>(&Manager::_obrt_class, self, _cmd);
}

void lock(Manager* self, SEL) {
  if (self->_selfLock) self->_selfLock->lock();
}
void unlock(Manager* self, SEL) {
  if (self->_selfLock) self->_selfLock->unlock();
}

void initFrameworkProjectBundles(Manager* self, SEL) {
  KSArray* frameworks = loadedFrameworks();
  for (uint32_t i = 0; i < frameworks->count(); i++) {
    KSBundle* framework = ks::as<KSBundle>(frameworks->objectAtIndex(i));
    KSString* name = framework->bundlePath()->lastPathComponent()->stringByDeletingPathExtension();
    if (VLDeployedBundle* bundle = resourceBundleOfFramework(framework))
      self->_frameworkProjectBundles->setObject_forKey(bundle, name);
  }
}

VLDeployedBundle* cachedBundleForFrameworkNamed(Manager* self, SEL, KSString* name) {
  if (!name) return TheAppProjectBundle;
  VLDeployedBundle* found = ks::as<VLDeployedBundle>(self->_frameworkProjectBundles->objectForKey(name));
  if (found) return found;
  found = locateBundleForFrameworkNamed(name);
  if (found) self->_frameworkProjectBundles->setObject_forKey(found, name);
  return found;
}

VLDeployedBundle* bundleFor(Manager* self, KSString* framework) {
  return ks::send<VLDeployedBundle*>(self, sel<"_cachedBundleForFrameworkNamed:">(), framework);
}

// The absolute path of a relative one found in bundle, cached per bundle.
KSString* absolutePath(Manager* self, KSString* framework, VLDeployedBundle* bundle, KSString* relative) {
  if (!relative) return nil;
  if (framework) {
    KSString* cached = ks::as<KSString>(self->_frameworkPaths->objectForKeys(relative, bundle->bundlePath()));
    if (cached) return cached;
    KSString* path = velora::narrowed(bundle->bundlePath()->stringByAppendingPathComponent(relative));
    self->_frameworkPaths->setObject_forKeys(path, relative, bundle->bundlePath());
    return path;
  }
  KSString* cached = ks::as<KSString>(self->_appPaths->objectForKey(relative));
  if (cached) return cached;
  KSString* path = velora::narrowed(ks::format("%@/%@", ks::as<VLApplication>(VLApp)->path(), relative));
  self->_appPaths->setObject_forKey(path, relative);
  return path;
}

KSString* privatePathForLanguages(Manager* self, SEL, KSString* name, KSString* framework, KSArray* languages) {
  VLDeployedBundle* bundle = bundleFor(self, framework);
  if (!bundle) return nil;
  return absolutePath(self, framework, bundle, bundle->relativePathForResourceNamed_forLanguages(name, languages));
}

KSString* privatePathForLanguage(Manager* self, SEL, KSString* name, KSString* framework, KSString* language) {
  VLDeployedBundle* bundle = bundleFor(self, framework);
  if (!bundle) return nil;
  return absolutePath(self, framework, bundle, bundle->relativePathForResourceNamed_forLanguage(name, language));
}

KSString* pathForLanguages(Manager* self, SEL, KSString* name, KSString* framework, KSArray* languages) {
  ks::HeldLock held(self->_selfLock);
  return ks::send<KSString*>(self, sel<"_pathForResourceNamed:inFramework:languages:">(), name, framework, languages);
}

KSString* pathForLanguage(Manager* self, SEL, KSString* name, KSString* framework, KSString* language) {
  ks::HeldLock held(self->_selfLock);
  return ks::send<KSString*>(self, sel<"_pathForResourceNamed:inFramework:language:">(), name, framework, language);
}

// A new URL narrowed, with no "\" left in it.
KSString* finishedURL(KSString* url) {
  return velora::narrowed(url)->_stringByReplacingOccurencesOf_with(str<"\\">(), str<"/">());
}

KSString* cachedURL(Manager* self, SEL, KSString* name, KSString* framework, KSArray* languages) {
  VLDeployedBundle* bundle = bundleFor(self, framework);
  KSString* relative = bundle ? bundle->relativePathForResourceNamed_forLanguages(name, languages) : nil;
  if (framework) {
    if (!relative) return ks::format("/ERROR/NOT_FOUND/framework=%@/filename=%@", framework, nilText(name));
    KSString* cached = ks::as<KSString>(self->_frameworkURLs->objectForKeys(relative, bundle->bundlePath()));
    if (cached) return cached;
    KSString* url = finishedURL(
        ks::format("%@/%@/%@", appMeta()->frameworksBaseURL(), bundle->wrapperName(), relative));
    self->_frameworkURLs->setObject_forKeys(url, relative, bundle->bundlePath());
    return url;
  }
  if (!relative)
    return ks::format("/ERROR/NOT_FOUND/app=%@/filename=%@", nilText(ks::as<VLApplication>(VLApp)->name()),
                      nilText(name));
  KSString* cached = ks::as<KSString>(self->_appURLs->objectForKey(relative));
  if (cached) return cached;
  KSString* url = finishedURL(ks::format("%@/%@/%@", appMeta()->applicationBaseURL(), bundle->wrapperName(), relative));
  self->_appURLs->setObject_forKey(url, relative);
  return url;
}

KSString* privateURL(Manager* self, SEL, KSString* name, KSString* framework, KSArray* languages, VLRequest* request) {
  if (!request || request->_isUsingWebServer())
    return ks::send<KSString*>(self, sel<"_cachedURLForResourceNamed:inFramework:languages:">(), name, framework,
                               languages);
  KSString* key = self->pathForResourceNamed_inFramework_languages(name, framework, languages);
  if (key) {
    if (!self->_cachedDataForKey(key))
      self->setData_forKey_mimeType_session(nil, key, self->_contentTypeForResourcePath(key), nil);
  } else {
    key = ks::format("ERROR_NOT_FOUND_framework_%@_filename_%@", nilText(framework), nilText(name));
  }
  KSString* query = ks::format("%@=%@", VLRequestValueData, key->_asCGIEncodedString());
  VLDynamicURLString* url = request->_urlWithRequestHandlerKey_path_queryString(
      VLApplication::class_()->resourceRequestHandlerKey(), nil, query);
  return ks::send<KSString*>(url, sel<"description">());
}

KSString* urlFor(Manager* self, SEL, KSString* name, KSString* framework, KSArray* languages, VLRequest* request) {
  ks::HeldLock held(self->_selfLock);
  return ks::send<KSString*>(self, sel<"_urlForResourceNamed:inFramework:languages:request:">(), name, framework,
                             languages, request);
}

// ---- Strings tables.

KSDictionary* stringsTable(Manager* self, SEL, KSString* table, KSString* framework, KSString* language) {
  VLDeployedBundle* bundle = bundleFor(self, framework);
  KSString* relative =
      bundle ? bundle->relativePathForResourceNamed_forLanguage(table->stringByAppendingPathExtension(str<"strings">()),
                                                                language)
             : nil;
  if (!relative) return nil;
  return KSDictionary::class_()->dictionaryWithContentsOfFile(bundle->bundlePath()->stringByAppendingPathComponent(relative));
}

KSDictionary* cachedStringsTable(Manager* self, SEL, KSString* table, KSString* framework, KSString* language) {
  KSString* languageKey = language ? language : str<"none">();
  KSString* frameworkKey = framework ? framework : str<"none">();
  id cached = TheStringsTableDictionary->objectForKeys(table, languageKey, frameworkKey);
  if (!cached) {
    cached = ks::send<KSDictionary*>(self, sel<"_stringsTableWithName:inFramework:language:">(), table, framework,
                                     language);
    if (!cached) cached = notFoundMarker();
    TheStringsTableDictionary->setObject_forKeys(cached, table, languageKey, frameworkKey);
  }
  return cached == notFoundMarker() ? nil : ks::as<KSDictionary>(cached);
}

KSString* cachedString(Manager* self, SEL, KSString* key, KSString* table, KSString* framework, KSString* language) {
  KSDictionary* strings = ks::send<KSDictionary*>(self, sel<"_cachedStringsTableWithName:inFramework:language:">(),
                                                  table, framework, language);
  return strings ? ks::as<KSString>(strings->objectForKey(key)) : nil;
}

KSString* privateString(Manager* self, SEL, KSString* key, KSString* table, KSString* framework, KSArray* languages) {
  if (!table) table = str<"Localizable">();
  auto ask = [&](KSString* language) {
    return ks::send<KSString*>(self, sel<"_cachedStringForKey:inTableNamed:inFramework:language:">(), key, table,
                               framework, language);
  };
  for (uint32_t i = 0; languages && i < languages->count(); i++)
    if (KSString* found = ask(ks::as<KSString>(languages->objectAtIndex(i)))) return found;
  return ask(nil);
}

KSString* stringForKey(Manager* self, SEL, KSString* key, KSString* table, KSString* value, KSString* framework,
                       KSArray* languages) {
  ks::HeldLock held(self->_selfLock);
  KSString* found = ks::send<KSString*>(self, sel<"_stringForKey:inTableNamed:inFramework:languages:">(), key, table,
                                        framework, languages);
  return found ? found : value;
}

// ---- The data cache.

std::atomic<double (*)()> dataClockOverride{nullptr};

// The record key an order key names, every byte of it (a key may hold a NUL).
KSString* recordKey(const std::string& key) {
  return KSAutorelease(KSString::class_()->alloc()->initWithBytes_length_encoding(
      key.data(), static_cast<uint32_t>(key.size()), KSUTF8StringEncoding));
}

// Drops the temporary records that waited too long; under the lock.
void dropExpired(Manager* self) {
  for (const std::string& key : self->_dataCacheOrder->expired(velora::dataCacheClock(), velora::kTemporaryDataMaxAge))
    self->_urlValuedElementsData->removeObjectForKey(recordKey(key));
}

void cacheData(Manager* self, SEL, VLURLValuedElementData* data) {
  ks::HeldLock held(self->_selfLock);
  dropExpired(self);
  KSString* key = data->key();
  self->_urlValuedElementsData->setObject_forKey(data, key);
  self->_dataCacheOrder->stored(velora::utf8(key), data->isTemporary(), velora::dataCacheClock());
  for (const std::string& old : self->_dataCacheOrder->beyond(velora::kDataCacheCapacity)) {
    self->_urlValuedElementsData->removeObjectForKey(recordKey(old));
    self->_dataCacheOrder->forget(old);
  }
}

VLURLValuedElementData* cachedDataForKey(Manager* self, SEL, KSString* key) {
  if (!key) return nil;
  ks::HeldLock held(self->_selfLock);
  dropExpired(self);
  auto* found = ks::as<VLURLValuedElementData>(self->_urlValuedElementsData->objectForKey(key));
  if (found) self->_dataCacheOrder->served(velora::utf8(key));
  // Retained past the lock: another thread may remove the entry meanwhile.
  return KSAutorelease(KSRetain(found));
}

void removeData(Manager* self, SEL, KSString* key) {
  if (!key) return;
  ks::HeldLock held(self->_selfLock);
  self->_urlValuedElementsData->removeObjectForKey(key);
  self->_dataCacheOrder->forget(velora::utf8(key));
}

void setData(Manager* self, SEL, KSData* data, KSString* key, KSString* type, id) {
  VLURLValuedElementData* entry = VLURLValuedElementData::class_()->alloc()->initWithData_mimeType_key(data, type, key);
  self->_cacheData(entry);
  KSRelease(entry);
}

void removeDataForKeySession(Manager* self, SEL, KSString* key, id) { self->_removeDataForKey(key); }

void flushDataCache(Manager* self, SEL) {
  ks::HeldLock held(self->_selfLock);
  self->_urlValuedElementsData->removeAllObjects();
  self->_dataCacheOrder->clear();
}

KSString* contentType(Manager*, SEL, KSString* path) {
  KSString* extension = path->pathExtension();
  KSString* type = extension->length() ? ks::as<KSString>(TheContentTypes->objectForKey(extension)) : nil;
  return type ? type : str<"text/plain">();
}

// ---- Java.

KSString* absolutePathForJavaClassPath(Manager* self, SEL, KSString* classPath) {
  ks::HeldLock held(self->_selfLock);
  KSString* candidate = nil;
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  for (uint32_t i = 0; i < self->_frameworkClassPaths->count(); i++) {
    candidate = ks::as<KSString>(self->_frameworkClassPaths->objectAtIndex(i))->stringByAppendingPathComponent(classPath);
    if (files->fileExistsAtPath(candidate)) return candidate;
  }
  return candidate;
}

KSArray* frameworkClassPaths(Manager* self, SEL) { return self->_frameworkClassPaths; }
BOOL requiresJava(Manager* self, SEL) { return self->_applicationRequiresJavaVirtualMachine; }

KSArray* allFrameworkProjectBundles(Manager* self, SEL) {
  ks::HeldLock held(self->_selfLock);
  return self->_frameworkProjectBundles->allValues();
}

id appProjectBundle(Manager*, SEL) { return TheAppProjectBundle; }

}  // namespace

namespace velora {

double dataCacheClock() {
  if (double (*clock)() = dataClockOverride.load()) return clock();
  return KSDate::class_()->timeIntervalSinceReferenceDate();
}

void setDataCacheClock(double (*clock)()) { dataClockOverride.store(clock); }

std::optional<std::string> searchedResourcePath(VLResourceManager* manager, KSString* path) {
  if (!manager || !path) return std::nullopt;
  KSMutableArray* directories = KSMutableArray::class_()->array();
  if (VLApp) directories->addObject(ks::as<VLApplication>(VLApp)->path());
  if (TheAppProjectBundle) directories->addObject(TheAppProjectBundle->bundlePath());
  {
    ks::HeldLock held(manager->_selfLock);
    KSArray* bundles = manager->_frameworkProjectBundles->allValues();
    for (uint32_t i = 0; i < bundles->count(); i++)
      directories->addObject(ks::as<VLDeployedBundle>(bundles->objectAtIndex(i))->bundlePath());
  }
  KSArray* frameworks = loadedFrameworks();
  for (uint32_t i = 0; i < frameworks->count(); i++)
    directories->addObject(ks::as<KSBundle>(frameworks->objectAtIndex(i))->bundlePath());
  std::string file = utf8(path);
  for (uint32_t i = 0; i < directories->count(); i++)
    if (KSString* directory = ks::as<KSString>(directories->objectAtIndex(i)))
      if (auto resolved = resolvedPathInside(file, utf8(directory))) return resolved;
  return std::nullopt;
}

}  // namespace velora

KS_CLASS_DEFINITION(VLResourceManager, KSObject);
KS_REGISTER_CLASS(
    VLResourceManager,
    {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<lock>("lock"), ks::method<unlock>("unlock"),
     ks::method<initFrameworkProjectBundles>("_initFrameworkProjectBundles"),
     ks::method<cachedBundleForFrameworkNamed>("_cachedBundleForFrameworkNamed:"),
     ks::method<privatePathForLanguages>("_pathForResourceNamed:inFramework:languages:"),
     ks::method<privatePathForLanguage>("_pathForResourceNamed:inFramework:language:"),
     ks::method<pathForLanguages>("pathForResourceNamed:inFramework:languages:"),
     ks::method<pathForLanguage>("pathForResourceNamed:inFramework:language:"),
     ks::method<cachedURL>("_cachedURLForResourceNamed:inFramework:languages:"),
     ks::method<privateURL>("_urlForResourceNamed:inFramework:languages:request:"),
     ks::method<urlFor>("urlForResourceNamed:inFramework:languages:request:"),
     ks::method<stringsTable>("_stringsTableWithName:inFramework:language:"),
     ks::method<cachedStringsTable>("_cachedStringsTableWithName:inFramework:language:"),
     ks::method<cachedString>("_cachedStringForKey:inTableNamed:inFramework:language:"),
     ks::method<privateString>("_stringForKey:inTableNamed:inFramework:languages:"),
     ks::method<stringForKey>("stringForKey:inTableNamed:withDefaultValue:inFramework:languages:"),
     ks::method<cacheData>("_cacheData:"), ks::method<cachedDataForKey>("_cachedDataForKey:"),
     ks::method<removeData>("_removeDataForKey:"), ks::method<setData>("setData:forKey:mimeType:session:"),
     ks::method<removeDataForKeySession>("removeDataForKey:session:"),
     ks::method<flushDataCache>("flushDataCache"), ks::method<contentType>("_contentTypeForResourcePath:"),
     ks::method<absolutePathForJavaClassPath>("_absolutePathForJavaClassPath:"),
     ks::method<frameworkClassPaths>("_frameworkClassPaths"),
     ks::method<requiresJava>("_doesRequireJavaVirtualMachine"),
     ks::method<requiresJava>("_doesRequireJavaVirualMachine"),
     ks::method<allFrameworkProjectBundles>("_allFrameworkProjectBundles"),
     ks::method<appProjectBundle>("_appProjectBundle")},
    {ks::method<initialize>("initialize"), ks::method<applicationVLBundle>("_applicationVLBundle")}, {});
