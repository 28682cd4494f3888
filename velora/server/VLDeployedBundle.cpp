// VLDeployedBundle's methods and the shared bundle table. A lookup place is
// tested against the disk once per bundle and then answered from the
// multi-key cache (name, bundle path, directory, language). The table of
// shared bundles always takes its lock; a bundle's own lookups take theirs
// only while the application dispatches requests on several threads.
#include "velora/server/VLDeployedBundle.h"

#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/os/KSBundle.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLResourcePaths.h"

namespace {

using ks::sel;
using ks::str;
using Bundle = VLDeployedBundle;

KSMutableDictionary* TheDeployedBundles = nil;
std::mutex TheDeployedBundleCacheLock;

KSString* notFoundMarker() { return str<"NotFoundMarker">(); }

// The bundle's own lock while requests run on several threads, else nil.
id lookupLock(Bundle* self) {
  VLApplication* app = ks::as<VLApplication>(VLApp);
  return app && app->adaptorsDispatchRequestsConcurrently() ? self->_mutex : nil;
}

id bundleWithPath(Class self, SEL, KSString* path) {
  if (!path) return nil;
  {
    std::lock_guard held(TheDeployedBundleCacheLock);
    if (!TheDeployedBundles) TheDeployedBundles = KSMutableDictionary::class_()->alloc()->init();
    id found = TheDeployedBundles->objectForKey(path);
    if (found) return found == notFoundMarker() ? nil : found;
  }
  // Made outside the table's lock: a project bundle's initialiser logs and
  // reads its project file. Two threads may both make one; the first stored wins.
  id made = ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"initWithPath:">(), path);
  std::lock_guard held(TheDeployedBundleCacheLock);
  id found = TheDeployedBundles->objectForKey(path);
  if (!found) {
    TheDeployedBundles->setObject_forKey(made ? made : notFoundMarker(), path);
    found = made ? made : notFoundMarker();
  }
  KSRelease(made);
  return found == notFoundMarker() ? nil : found;
}

Bundle* initWithPath(Bundle* self, SEL, KSString* path) {
  self = ks::sendSuper<Bundle*>(&Bundle::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_bundlePath = ks::as<KSString>(path->stringByStandardizingPath()->copy());
  self->_relativePaths = VLMultiKeyDictionary::class_()->alloc()->init();
  self->_mutex = KSLock::class_()->alloc()->init();
  return self;
}

void dealloc(Bundle* self, SEL _cmd) {
  KSRelease(self->_bundlePath);
  KSRelease(self->_relativePaths);
  KSRelease(self->_mutex);
  ks::sendSuper<void>(&Bundle::_obrt_class, self, _cmd);
}

// One place: directory/[language.lproj/]name, normalised. A name that would
// climb out of the bundle is never found, whatever lies there.
KSString* relativePathInDirectory(Bundle* self, SEL, KSString* name, KSString* directory, KSString* language) {
  std::string candidate = velora::utf8(directory) + "/";
  if (language) candidate += velora::utf8(language) + ".lproj/";
  candidate += velora::utf8(name);
  std::optional<std::string> relative = velora::containedRelativePath(candidate);
  if (!relative || relative->empty()) return nil;
  KSString* answer = KSString::class_()->stringWithUTF8String(relative->c_str());
  KSString* full = self->_bundlePath->stringByAppendingPathComponent(answer);
  return KSFileManager::class_()->defaultManager()->fileExistsAtPath(full) ? answer : nil;
}

KSString* cachedRelativePathInDirectory(Bundle* self, SEL, KSString* name, KSString* directory, KSString* language) {
  if (!name) return nil;
  id cached = self->_relativePaths->objectForKeys(name, self->_bundlePath, directory, language);
  if (cached) return cached == notFoundMarker() ? nil : ks::as<KSString>(cached);
  KSString* found = velora::narrowed(ks::send<KSString*>(self, sel<"_relativePathForResourceNamed:inDirectory:forLanguage:">(),
                                                           name, directory, language));
  self->_relativePaths->setObject_forKeys(found ? found : notFoundMarker(), name, self->_bundlePath, directory,
                                          language);
  return found;
}

KSString* cachedPlace(Bundle* self, KSString* name, KSString* directory, KSString* language) {
  return ks::send<KSString*>(self, sel<"_cachedRelativePathForResourceNamed:inDirectory:forLanguage:">(), name,
                             directory, language);
}

// Each language in order, then the neutral place.
KSString* relativePathInDirectoryForLanguages(Bundle* self, SEL, KSString* name, KSString* directory,
                                              KSArray* languages) {
  for (uint32_t i = 0; languages && i < languages->count(); i++)
    if (KSString* found = cachedPlace(self, name, directory, ks::as<KSString>(languages->objectAtIndex(i))))
      return found;
  return cachedPlace(self, name, directory, nil);
}

const char* const kDirectories[] = {"WebServerResources", "Resources", "."};

KSString* privateForLanguages(Bundle* self, SEL, KSString* name, KSArray* languages) {
  for (const char* directory : kDirectories)
    if (KSString* found = ks::send<KSString*>(self, sel<"_relativePathForResourceNamed:inDirectory:forLanguages:">(),
                                              name, KSString::class_()->stringWithCString(directory), languages))
      return found;
  return nil;
}

KSString* privateForLanguage(Bundle* self, SEL, KSString* name, KSString* language) {
  for (const char* directory : kDirectories)
    if (KSString* found = cachedPlace(self, name, KSString::class_()->stringWithCString(directory), language))
      return found;
  return nil;
}

KSString* forLanguages(Bundle* self, SEL, KSString* name, KSArray* languages) {
  ks::HeldLock held(lookupLock(self));
  return ks::send<KSString*>(self, sel<"_relativePathForResourceNamed:forLanguages:">(), name, languages);
}

KSString* forLanguage(Bundle* self, SEL, KSString* name, KSString* language) {
  ks::HeldLock held(lookupLock(self));
  return ks::send<KSString*>(self, sel<"_relativePathForResourceNamed:forLanguage:">(), name, language);
}

KSArray* pathsForResourcesOfType(Bundle* self, SEL, KSString* type) {
  ks::HeldLock held(lookupLock(self));
  return ks::send<KSArray*>(self, sel<"_pathsForResourcesOfType:">(), type);
}

KSArray* privatePathsOfType(Bundle* self, SEL, KSString* type) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  for (const char* directory : {"Resources", "WebServerResources"})
    all->addObjectsFromArray(velora::pathsForResourcesOfTypeInDirectory(
        type, self->_bundlePath->stringByAppendingPathComponent(KSString::class_()->stringWithCString(directory))));
  all->addObjectsFromArray(velora::pathsForResourcesOfTypeInDirectory(type, self->_bundlePath));
  return all;
}

KSString* bundlePath(Bundle* self, SEL) { return self->_bundlePath; }
KSString* projectName(Bundle* self, SEL) { return self->_bundlePath->lastPathComponent()->stringByDeletingPathExtension(); }
KSString* wrapperName(Bundle* self, SEL) { return self->_bundlePath->lastPathComponent(); }

BOOL isFramework(Bundle* self, SEL) {
  return self->_bundlePath->lastPathComponent()->lowercaseString()->_containsString(str<"framework">());
}

VLProjectBundle* projectBundle(Bundle* self, SEL) {
  return VLProjectBundle::class_()->projectBundleForProjectNamed_isFramework(self->projectName(), self->isFramework());
}

KSString* description(Bundle* self, SEL) {
  return ks::format("<%@: bundlePath: \"%@\">", KSStringFromClass(self->isa), self->_bundlePath);
}

VLDeployedBundle* deployedBundle(KSBundle* self, SEL) {
  return VLDeployedBundle::class_()->bundleWithPath(self->bundlePath());
}

}  // namespace

namespace velora {

KSArray* pathsForResourcesOfTypeInDirectory(KSString* type, KSString* directory) {
  KSMutableArray* found = KSMutableArray::class_()->array();
  KSArray* entries = KSFileManager::class_()->defaultManager()->directoryContentsAtPath(directory);
  for (uint32_t i = 0; entries && i < entries->count(); i++) {
    KSString* entry = ks::as<KSString>(entries->objectAtIndex(i));
    if (entry->pathExtension()->isEqualToString(type)) found->addObject(directory->stringByAppendingPathComponent(entry));
  }
  return found;
}

}  // namespace velora

KS_CLASS_DEFINITION(VLDeployedBundle, KSObject);
KS_REGISTER_CLASS(
    VLDeployedBundle,
    {ks::method<initWithPath>("initWithPath:"), ks::method<dealloc>("dealloc"),
     ks::method<relativePathInDirectory>("_relativePathForResourceNamed:inDirectory:forLanguage:"),
     ks::method<cachedRelativePathInDirectory>("_cachedRelativePathForResourceNamed:inDirectory:forLanguage:"),
     ks::method<relativePathInDirectoryForLanguages>("_relativePathForResourceNamed:inDirectory:forLanguages:"),
     ks::method<privateForLanguages>("_relativePathForResourceNamed:forLanguages:"),
     ks::method<privateForLanguage>("_relativePathForResourceNamed:forLanguage:"),
     ks::method<forLanguages>("relativePathForResourceNamed:forLanguages:"),
     ks::method<forLanguage>("relativePathForResourceNamed:forLanguage:"),
     ks::method<pathsForResourcesOfType>("pathsForResourcesOfType:"),
     ks::method<privatePathsOfType>("_pathsForResourcesOfType:"), ks::method<bundlePath>("bundlePath"),
     ks::method<projectName>("projectName"), ks::method<wrapperName>("wrapperName"),
     ks::method<isFramework>("isFramework"), ks::method<projectBundle>("projectBundle"),
     ks::method<description>("description")},
    {ks::method<bundleWithPath>("bundleWithPath:")}, {});
KS_REGISTER_CATEGORY(KSBundle, VLDeployedBundle, {ks::method<deployedBundle>("deployedBundle")});
