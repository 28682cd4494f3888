// Loading a bundle's library: finding the file, loading it through the
// runtime, giving each class it brought to the bundle of its own library,
// and telling observers; then its Java classes (KSJavaSetup.h). A bundle's
// code goes from not attempted to attempted (bit 25) and then to loaded
// (bit 26) or failed, its Java classes from provided (bit 28) to attempted
// (bit 29) and loaded (bit 30), never back; a load runs under
// _KSBundleDataLock, which also guards the list of classes the runtime
// reports while one library loads and the map of Java classes.
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSJavaSetupPrivate.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/obrt.h"
#include "runtime/obrt_load.h"

namespace {

using ks::sel;
using ks::str;
namespace b = ks::bundle;

std::atomic<bool> codeLoadingEnabled{true};
// The classes the runtime reported during the load in progress.
std::vector<Class>* loadingClasses = nullptr;

bool printDynamicClassLoads() {
  static const bool print = _KSGetEnvironmentVariable("KSPrintDynamicClassLoads") != nullptr;
  return print;
}

void loadCallback(Class cls, obrt_category* category) {
  if (printDynamicClassLoads()) {
    const char* name = cls ? class_getName(cls) : "";
    if (category)
      ks::log("*** KSBundle loaded class '%s' (0x%x), category '%s' (0x%x)", name, ks::pointerBits(cls),
              category->category_name, ks::pointerBits(category));
    else
      ks::log("*** KSBundle loaded class '%s' (0x%x)", name, ks::pointerBits(cls));
  }
  if (cls && !category && loadingClasses) loadingClasses->push_back(cls);
}

bool isReadableFile(KSString* path) {
  std::string fs;
  return path && b::shortFileSystemForm(path, &fs) && _KSFileAccessibleForMode(fs.c_str(), 4) &&
         !b::isReadableDirectory(path);
}

KSString* candidate(KSString* path) {
  KSString* resolved = b::resolvedPath(path);
  return isReadableFile(resolved) ? resolved : nullptr;
}

KSString* libraryFileName(KSString* name) {
  return str<"lib">()->stringByAppendingString(name)->stringByAppendingPathExtension(str<"so">());
}

KSString* computeExecutablePath(KSBundle* self, SEL) {
  KSMutableDictionary* info = b::info(self);
  if (id recorded = info->objectForKey(KSBundleExecutablePath)) {
    if (isReadableFile(ks::as<KSString>(recorded))) return ks::as<KSString>(recorded);
    info->removeObjectForKey(KSBundleExecutablePath);
  }
  KSString* resolved = ks::as<KSString>(info->objectForKey(KSBundleResolvedPath));
  KSString* found = nullptr;
  id executable = info->objectForKey(str<"KSExecutable">());
  if (executable && b::kind(self) == b::plainBundleKind) {
    if (!ks::rootFace(executable)->isKindOfClass(KSString::class_())) {
      ks::log("*** Value for key KSExecutable in the info dictionary for bundle %@ is not a string. Will not load code.",
              self->bundlePath());
    } else if (!ks::as<KSString>(executable)->isEqualToString(str<"/">()) &&
               !ks::as<KSString>(executable)->isEqualToString(str<"\\">())) {
      found = candidate(resolved->stringByAppendingPathComponent(libraryFileName(ks::as<KSString>(executable))));
    }
  }
  KSString* base = resolved->lastPathComponent()->stringByDeletingPathExtension();
  bool usableBase = base->length() && !base->isEqualToString(str<"/">()) && !base->isEqualToString(str<"\\">());
  if (!found && usableBase) found = candidate(resolved->stringByAppendingPathComponent(libraryFileName(base)));
  if (!found && usableBase && b::kind(self) == b::loadedFrameworkKind)
    found = candidate(resolved->stringByAppendingPathComponent(str<"../../Executables">())
                          ->stringByAppendingPathComponent(libraryFileName(base)));
  if (found) info->setObject_forKey(found, KSBundleExecutablePath);
  return found;
}

// Gives each reported class to the bundle of its library, the last class
// first, so each bundle's principal class is its last class; then tells
// the default center, and observers of each bundle. The loading bundle's
// own bit 26 is left to load, which sets it last.
void addClassesAndNotify(KSBundle* loading, const std::vector<Class>& classes) {
  std::vector<KSBundle*> bundles;
  std::vector<KSMutableArray*> names;
  const char* previous = nullptr;
  KSBundle* bundle = nullptr;
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    const char* library = b::libraryPathForClass(*it);
    if (!library) continue;
    if (!previous || strcmp(previous, library) != 0) {
      previous = library;
      bundle = _KSLookupOrCreateBundle(b::bundleDirectoryForLibrary(library), YES, YES, nullptr, KSBundle::class_(),
                                       nullptr);
      if (!bundle) continue;
      bundle->autorelease();
      bool loaded = bundle != loading && b::kind(bundle) == b::loadedFrameworkKind;
      b::changeFlags(bundle, b::loadAttempted | (loaded ? b::codeLoaded : 0), 0);
    }
    if (!bundle) continue;
    if (!bundle->_principalClass) bundle->_principalClass = *it;
    size_t i = 0;
    while (i < bundles.size() && bundles[i] != bundle) i++;
    if (i == bundles.size()) {
      bundles.push_back(bundle);
      names.push_back(KSMutableArray::class_()->array());
    }
    names[i]->addObject(KSString::class_()->stringWithUTF8String(class_getName(*it)));
  }
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->_bundleLoaded();
  // Only a bundle someone listens for gets its notification (and its list).
  for (size_t i = 0; i < bundles.size(); i++) {
    if (center->countObserversName_object_literally(KSBundleDidLoadNotification, bundles[i], NO) == 0) continue;
    KSDictionary* userInfo = KSDictionary::class_()->dictionaryWithObject_forKey(names[i], KSLoadedClasses);
    center->postNotificationName_object_userInfo(KSBundleDidLoadNotification, bundles[i], userInfo);
  }
}

// Loads the library at path for the bundle; NO with a message (or none).
bool loadCode(KSBundle* self, KSString* path, KSString** message) {
  *message = nullptr;
  if (!codeLoadingEnabled.load(std::memory_order_relaxed)) {
    *message = str<"Dynamic loading of code is disabled">();
    return false;
  }
  std::string fs;
  if (!b::shortFileSystemForm(path, &fs)) {
    *message = ks::format("*** Couldn't convert path '%@' to file system representation", path);
    return false;
  }
  std::vector<Class> classes;
  std::vector<Class>* outer = loadingClasses;  // a module's initialisers may load bundles themselves
  loadingClasses = &classes;
  const char* paths[] = {fs.c_str(), nullptr};
  int failed = obrt_loadModules(paths, loadCallback);
  loadingClasses = outer;
  if (failed) {
    if (!self->bundlePath()->pathExtension()->isEqualToString(str<"app">()))
      *message = ks::format("Error loading code %@ for bundle %@", path, self->bundlePath());
    return false;
  }
  addClassesAndNotify(self, classes);
  return true;
}

// Announces Java classes a bundle brought: the last is its principal
// class when it has none; observers of the bundle get their notification.
void announceJavaClasses(KSBundle* bundle, KSArray* classes) {
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = classes->count(); i-- > 0;)
    names->addObject(KSString::class_()->stringWithUTF8String(class_getName(ks::objectAsClass(classes->objectAtIndex(i)))));
  if (!bundle->_principalClass && classes->count())
    bundle->_principalClass = ks::objectAsClass(classes->objectAtIndex(classes->count() - 1));
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->_bundleLoaded();
  if (names->count() && center->countObserversName_object_literally(KSBundleDidLoadNotification, bundle, NO)) {
    KSDictionary* userInfo = KSDictionary::class_()->dictionaryWithObject_forKey(names, KSLoadedClasses);
    center->postNotificationName_object_userInfo(KSBundleDidLoadNotification, bundle, userInfo);
  }
}

// The bundle's Java classes through the shared loader, each entered in
// _KSJavaBundlesMap; YES at once when the information needs none loaded.
bool addJavaClasses(KSBundle* self, KSArray** classes) {
  *classes = nullptr;
  if (!KSJavaNeedsToLoadClasses(b::info(self))) return true;
  b::changeFlags(self, b::javaAttempted, 0);
  KSArray* found = KSJavaClassesForBundle(self, YES, nullptr);
  if (!found) return false;
  b::changeFlags(self, b::javaLoaded, 0);
  if (!_KSJavaBundlesMap) _KSJavaBundlesMap = KSMutableDictionary::class_()->alloc()->init();
  for (uint32_t i = 0; i < found->count(); i++)
    _KSJavaBundlesMap->setObject_forKey(
        self, KSString::class_()->stringWithUTF8String(class_getName(ks::objectAsClass(found->objectAtIndex(i)))));
  *classes = found;
  return true;
}

// A load finished with its code loaded, and its Java classes too when it
// has some. Bit 26 comes last, after the principal class; a bundle of Java
// classes alone never gets it and answers under the lock.
bool finished(KSBundle* self) {
  return b::hasFlag(self, b::codeLoaded) && (!b::hasFlag(self, b::javaProvided) || b::hasFlag(self, b::javaLoaded));
}

BOOL load(KSBundle* self, SEL cmd) {
  // Only a finished load answers without the lock: one in progress on
  // another thread has set bit 25 but not yet bit 26.
  if (finished(self)) return YES;
  ks::HeldLock guard(_KSBundleDataLock);
  if (b::hasFlag(self, b::loadAttempted)) {
    if (!b::hasFlag(self, b::codeLoaded)) return b::hasFlag(self, b::javaLoaded);
    ks::AutoreleasePool pool;
    KSString* message = nullptr;
    if (b::loadJavaCode(self, &message)) return YES;
    if (message && !ks::javasetup::fastSetup()) ks::log("%@: %@", _KSMethodExceptionProem(self, cmd), message);
    return NO;
  }
  b::changeFlags(self, b::loadAttempted, 0);
  KSMutableDictionary* info = b::info(self);
  bool javaProvided = KSJavaProvidesClasses(info);
  KSString* path = self->_computeExecutablePath();
  // A bundle of Java classes alone has no library to find.
  if (!path && !javaProvided) {
    ks::log("%@: Cannot find executable code for bundle '%@'", _KSMethodExceptionProem(self, cmd), self->bundlePath());
    return NO;
  }
  bool loaded = false;
  if (path) {
    ks::AutoreleasePool pool;
    KSString* message = nullptr;
    loaded = loadCode(self, path, &message);
    if (!loaded && message) ks::log("%@: %@", _KSMethodExceptionProem(self, cmd), message);
  }
  if (javaProvided) {
    b::changeFlags(self, b::javaProvided, 0);
    ks::AutoreleasePool pool;
    KSString* message = nullptr;
    if (!b::loadJavaCode(self, &message) && message && !ks::javasetup::fastSetup())
      ks::log("%@: %@", _KSMethodExceptionProem(self, cmd), message);
  }
  bool javaLoaded = b::hasFlag(self, b::javaLoaded);
  if (!loaded && !javaLoaded) return NO;
  id named = info->objectForKey(str<"KSPrincipalClass">());
  Class principal = named && ks::rootFace(named)->isKindOfClass(KSString::class_())
                        ? obrt_lookUpClass(ks::as<KSString>(named)->UTF8String())
                        : nullptr;
  if (principal)
    self->_principalClass = principal;
  else if (self->_principalClass)
    info->setObject_forKey(KSString::class_()->stringWithUTF8String(class_getName(self->_principalClass)),
                           str<"KSPrincipalClass">());
  // Last, so a thread that sees the bit sees the principal class too.
  if (loaded) b::changeFlags(self, b::codeLoaded, 0);
  return YES;
}

BOOL unload(KSBundle* self, SEL) {
  if (b::hasFlag(self, b::javaLoaded)) {
    ks::HeldLock guard(_KSBundleDataLock);
    ks::AutoreleasePool pool;
    KSJavaBundleCleanup(self, nullptr);
  }
  return NO;
}

// Both wait for a load in progress; one that failed is not tried again.
Class principalClass(KSBundle* self, SEL) {
  if (!finished(self)) self->load();
  return self->_principalClass;
}

Class classNamed(KSBundle* self, SEL, KSString* name) {
  if (!finished(self)) self->load();
  Class cls = name ? obrt_lookUpClass(name->UTF8String()) : nullptr;
  return cls && KSBundle::class_()->bundleForClass(cls) == self ? cls : nullptr;
}

}  // namespace

extern "C" {
KSMutableDictionary* _KSJavaBundlesMap = nullptr;
}

namespace ks::bundle {

bool loadJavaCode(KSBundle* bundle, KSString** message) {
  *message = nullptr;
  if (hasFlag(bundle, javaLoaded)) return true;
  if (hasFlag(bundle, javaAttempted)) return false;
  if (!hasFlag(bundle, javaProvided)) return true;
  KSArray* classes = nullptr;
  if (!addJavaClasses(bundle, &classes)) {
    *message = ks::format("Error loading Java code for bundle %@", bundle->bundlePath());
    return false;
  }
  if (classes) announceJavaClasses(bundle, classes);
  return true;
}

}  // namespace ks::bundle

extern "C" void KSBundleDisableCodeLoading(void) { codeLoadingEnabled.store(false, std::memory_order_relaxed); }

KS_REGISTER_CATEGORY(KSBundle, KSBundleLoading,
                     {
                         ks::method<load>("load"),
                         ks::method<unload>("unload"),
                         ks::method<principalClass>("principalClass"),
                         ks::method<classNamed>("classNamed:"),
                         ks::method<computeExecutablePath>("_computeExecutablePath"),
                     });
