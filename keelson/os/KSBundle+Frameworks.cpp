// Which bundle a class came from: each class maps to the file of the
// library that defines it and that library to its framework directory
// (Frameworks/F.framework, then PrivateFrameworks/F.framework, two levels
// up from the library file), else to the library's own directory. Also the
// main bundle, the frameworks linked into the program and the lists of
// them. The static list and the main bundle change only under
// _KSBundleDataLock; the main bundle is looked for once.
#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSJavaSetupPrivate.h"
#include "keelson/os/KSProcess.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/obrt.h"
#include "runtime/obrt_hash.h"
#include "runtime/obrt_load.h"

namespace {

using ks::str;
namespace b = ks::bundle;

KSMutableArray* staticFrameworks = nullptr;
KSBundle* mainBundle = nullptr;
bool mainBundleTried = false;

// The bundle of a library file, found or made (entered in the path table,
// not in the loaded lists), with its code marked loaded; unretained.
KSBundle* bundleForLibrary(const char* library) {
  KSBundle* bundle = _KSLookupOrCreateBundle(b::bundleDirectoryForLibrary(library), YES, NO, nullptr,
                                             KSBundle::class_(), nullptr);
  if (!bundle) return nullptr;
  b::changeFlags(bundle, b::loadAttempted | b::codeLoaded, 0);
  bundle->release();  // the path table keeps it
  return bundle;
}

bool isListed(KSBundle* bundle) {
  return bundle == mainBundle || (_KSLoadedBundles && _KSLoadedBundles->containsObjectIdenticalTo(bundle)) ||
         (_KSLoadedFrameworks && _KSLoadedFrameworks->containsObjectIdenticalTo(bundle)) ||
         (staticFrameworks && staticFrameworks->containsObjectIdenticalTo(bundle));
}

void forgetLoadedBundle(KSBundle* bundle) {
  if (_KSLoadedBundles) _KSLoadedBundles->removeObjectIdenticalTo(bundle);
}

// A bundle linked in (the main bundle, a static framework) whose Java
// classes need loading gets them loaded; the failure message, or nil.
KSString* loadLinkedJavaCode(KSBundle* bundle) {
  if (!KSJavaNeedsToLoadClasses(b::info(bundle))) return nullptr;
  b::changeFlags(bundle, b::javaProvided, 0);
  KSString* message = nullptr;
  if (b::loadJavaCode(bundle, &message) || ks::javasetup::fastSetup()) return nullptr;
  return message;
}

KSBundle* findMainBundle() {
  ks::HeldLock guard(_KSBundleDataLock);
  if (mainBundleTried) return mainBundle;
  mainBundleTried = true;
  ks::AutoreleasePool pool;
  const char* process = _KSProcessPath();
  KSString* executable = process[0] ? b::resolvedPath(ks::files::stringWithFileSystemForm(process, strlen(process)))
                                    : nullptr;
  KSBundle* found = executable ? _KSLookupOrCreateBundle(executable->stringByDeletingLastPathComponent(), YES, NO,
                                                         nullptr, KSBundle::class_(), nullptr)
                               : nullptr;
  if (!found) {
    ks::log("*** Warning: could not determine main bundle");
    return nullptr;
  }
  KSMutableDictionary* info = b::info(found);
  b::setKind(found, b::mainBundleKind);
  b::changeFlags(found, b::loadAttempted | b::codeLoaded, 0);
  info->setObject_forKey(executable, KSBundleExecutablePath);
  info->setObject_forKey(info->objectForKey(KSBundleResolvedPath), KSBundleInitialPath);
  mainBundle = found;  // keeps the reference _KSLookupOrCreateBundle gave; set first, the set-up asks for it
  if (KSString* failed = loadLinkedJavaCode(found)) ks::log("%@: mainBundle: %@", KSBundle::class_(), failed);
  forgetLoadedBundle(found);
  return mainBundle;
}

// Every library linked into the program or loaded so far gets its bundle,
// each library once.
void initializeStaticFrameworks() {
  ks::AutoreleasePool pool;
  KSRelease(staticFrameworks);
  staticFrameworks = KSMutableArray::class_()->alloc()->initWithCapacity(8);
  std::vector<Class> classes;
  KXHashTable* table = obrt_getClasses();
  KXHashState state = KXInitHashState(table);
  void* entry;
  while (KXNextHashState(table, &state, &entry)) classes.push_back(static_cast<Class>(entry));
  std::unordered_set<std::string> seen;
  for (Class cls : classes) {
    const char* library = b::libraryPathForClass(cls);
    if (!library || !seen.insert(library).second) continue;
    KSBundle* bundle = bundleForLibrary(library);
    if (!bundle || isListed(bundle)) continue;
    b::setKind(bundle, b::staticFrameworkKind);
    staticFrameworks->addObject(bundle);
    if (KSJavaProvidesClasses(b::info(bundle))) b::changeFlags(bundle, b::javaProvided, 0);
  }
  if (mainBundle) forgetLoadedBundle(mainBundle);
  // Only the first linked bundle whose Java classes need loading is loaded here.
  KSMutableArray* linked = KSMutableArray::class_()->array();
  if (mainBundle) linked->addObject(mainBundle);
  linked->addObjectsFromArray(staticFrameworks);
  for (uint32_t i = 0; i < linked->count(); i++) {
    auto* bundle = static_cast<KSBundle*>(linked->objectAtIndex(i));
    if (!KSJavaNeedsToLoadClasses(b::info(bundle))) continue;
    if (KSString* failed = loadLinkedJavaCode(bundle)) ks::log("_KSInitializeStaticJavaFrameworks: %@", failed);
    break;
  }
}

KSBundle* bundleForClass(Class, SEL, Class cls) {
  KSBundle* main = findMainBundle();
  ks::HeldLock guard(_KSBundleDataLock);
  if (!cls) return main;
  ks::AutoreleasePool pool;
  if (_KSJavaBundlesMap)
    if (id bundle = _KSJavaBundlesMap->objectForKey(KSString::class_()->stringWithUTF8String(class_getName(cls))))
      return static_cast<KSBundle*>(bundle);
  const char* library = b::libraryPathForClass(cls);
  KSBundle* bundle = library ? bundleForLibrary(library) : nullptr;
  if (!bundle) return main;
  // A bundle already listed (the main bundle, one made with initWithPath:,
  // a static framework) keeps its kind and its place.
  if (!isListed(bundle)) {
    b::setKind(bundle, b::staticFrameworkKind);
    if (staticFrameworks) staticFrameworks->addObject(bundle);
  }
  return bundle;
}

KSBundle* classMainBundle(Class, SEL) { return findMainBundle(); }

KSArray* allBundles(Class, SEL) {
  KSBundle* main = findMainBundle();
  ks::HeldLock guard(_KSBundleDataLock);
  KSMutableArray* all = KSMutableArray::class_()->array();
  if (main) all->addObject(main);
  if (_KSLoadedBundles) all->addObjectsFromArray(_KSLoadedBundles);
  return all;
}

KSArray* allFrameworks(Class, SEL) {
  findMainBundle();
  ks::HeldLock guard(_KSBundleDataLock);
  if (!staticFrameworks) initializeStaticFrameworks();
  KSMutableArray* all = KSMutableArray::class_()->arrayWithArray(staticFrameworks);
  if (_KSLoadedFrameworks) all->addObjectsFromArray(_KSLoadedFrameworks);
  return all;
}

KSArray* loadedBundles(Class cls, SEL) {
  auto* bundles = ks::asClass<KSBundle>(cls);
  return bundles->allBundles()->arrayByAddingObjectsFromArray(bundles->allFrameworks());
}

}  // namespace

namespace ks::bundle {

const char* libraryPathForClass(Class cls) {
  Class original = obrt_getOrigClass(class_getName(cls));
  return KSModulePathForClass(original ? original : cls);
}

KSString* bundleDirectoryForLibrary(const char* library) {
  KSString* path = ks::files::stringWithFileSystemForm(library, strlen(library));
  if (KSString* framework = _KSFrameworkPathFromLibraryPath(path)) return framework;
  return path->stringByDeletingLastPathComponent();
}

}  // namespace ks::bundle

extern "C" {

KSString* _KSFrameworkPathFromLibraryPath(KSString* libraryPath) {
  if (!libraryPath) return nil;
  KSString* name = libraryPath->lastPathComponent()->stringByDeletingPathExtension();
  if (name->hasPrefix(str<"lib">())) name = name->substringFromIndex(3);
  if (name->length() == 0) return nil;
  KSString* top = libraryPath->stringByDeletingLastPathComponent()->stringByDeletingLastPathComponent();
  KSString* framework = name->stringByAppendingPathExtension(str<"framework">());
  for (KSString* kind : {str<"Frameworks">(), str<"PrivateFrameworks">()}) {
    KSString* candidate = top->stringByAppendingPathComponent(kind)->stringByAppendingPathComponent(framework);
    if (b::isReadableDirectory(candidate)) return candidate;
  }
  return nil;
}

KSArray* _KSInitializeStaticFrameworks(void) {
  findMainBundle();
  ks::HeldLock guard(_KSBundleDataLock);
  initializeStaticFrameworks();
  return staticFrameworks;
}

void _KSSetMainBundle(KSBundle* bundle) {
  if (!bundle || b::kind(bundle) != b::plainBundleKind) return;
  findMainBundle();
  ks::HeldLock guard(_KSBundleDataLock);
  if (mainBundle) {
    b::setKind(mainBundle, b::plainBundleKind);
    _KSLoadedBundles->addObject(mainBundle);
    mainBundle->release();
  }
  mainBundle = bundle->retain();
  forgetLoadedBundle(bundle);
  KSMutableDictionary* info = b::info(bundle);
  b::setKind(bundle, b::mainBundleKind);
  b::changeFlags(bundle, b::loadAttempted, 0);
  if (id resolved = info->objectForKey(KSBundleResolvedPath)) info->setObject_forKey(resolved, KSBundleInitialPath);
}

}  // extern "C"

KS_REGISTER_CATEGORY(KSBundle, KSBundleFrameworks, {},
                     {
                         ks::method<bundleForClass>("bundleForClass:"),
                         ks::method<classMainBundle>("mainBundle"),
                         ks::method<allBundles>("allBundles"),
                         ks::method<allFrameworks>("allFrameworks"),
                         ks::method<loadedBundles>("loadedBundles"),
                     });
