// The class loaders of bundles' Java classes: path resource locators, the
// one bundle class loader the process shares (its locator's path only
// grows, new entries in front), private loaders, and the classes of a
// bundle's entries. Java objects are runtime objects here (proxies the
// bridge makes); every call into Java is guarded, so a Java error is a
// log line and a nil answer. _KSJavaCL changes under the bundle lock.
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSJavaSetupPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;
namespace js = ks::javasetup;
namespace b = ks::bundle;

// A new instance of the Java class of that name (its no-argument
// constructor), retained; logged as where says when either step fails.
id newInstance(KSString* className, const char* where) {
  Class cls = js::classNamed(className);
  if (!cls) {
    ks::log("%s: cannot locate class %@", where, className);
    return nullptr;
  }
  id made = nullptr;
  js::guarded(where, [&] { made = ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"init">()); });
  if (!made) ks::log("%s: cannot create instance of %@", where, className);
  return made;
}

KSArray* splitPath(KSString* path) {
  KSMutableArray* entries = KSMutableArray::class_()->array();
  if (!path) return entries;
  KSArray* parts = path->componentsSeparatedByString(KSJavaPathSeparator);
  for (uint32_t i = 0; i < parts->count(); i++)
    if (static_cast<KSString*>(parts->objectAtIndex(i))->length()) entries->addObject(parts->objectAtIndex(i));
  return entries;
}

bool exists(KSString* path) {
  std::string fs;
  return b::shortFileSystemForm(path, &fs) && _KSFileAccessibleForMode(fs.c_str(), 0);
}

// The entries that exist; each missing one is logged.
KSArray* existingEntries(KSArray* entries) {
  KSMutableArray* kept = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < entries->count(); i++) {
    auto* entry = static_cast<KSString*>(entries->objectAtIndex(i));
    if (exists(entry))
      kept->addObject(entry);
    else
      ks::log("KSJavaSpecifiedClassesForBundle: class path entry %@ does not exist", entry);
  }
  return kept;
}

}  // namespace

extern "C" {

id KSJavaResourceLocatorForPath(KSArray* paths) {
  id locator = newInstance(KSJavaPathResourceLocatorClassName, "KSJavaResourceLocatorForPath");
  if (!locator) return nullptr;
  ks::rootFace(locator)->autorelease();
  KSString* joined = paths ? paths->componentsJoinedByString(KSJavaPathSeparator) : str<"">();
  if (!js::guarded("KSJavaResourceLocatorForPath", [&] { ks::send<void>(locator, sel<"setPath:">(), joined); }))
    return nullptr;
  return locator;
}

id KSJavaClassLoaderForPath(KSArray* paths, BOOL shared) {
  ks::HeldLock guard(_KSBundleDataLock);  // the shared loader changes under it
  KSJavaSetupVirtualMachine();
  if (!paths) paths = KSArray::class_()->array();
  if (shared && _KSJavaCL) {
    // Entries the shared path lacks go in front of it.
    bool grown = js::guarded("KSJavaClassLoaderForPath", [&] {
      id locator = ks::send<id>(_KSJavaCL, sel<"getResourceLocator">());
      KSArray* old = splitPath(ks::send<KSString*>(locator, sel<"getPath">()));
      KSMutableArray* added = KSMutableArray::class_()->array();
      for (uint32_t i = 0; i < paths->count(); i++) {
        id entry = paths->objectAtIndex(i);
        if (!old->containsObject(entry) && !added->containsObject(entry)) added->addObject(entry);
      }
      if (added->count() == 0) return;
      ks::send<void>(locator, sel<"setPath:">(),
                     added->arrayByAddingObjectsFromArray(old)->componentsJoinedByString(KSJavaPathSeparator));
    });
    return grown ? _KSJavaCL : nullptr;
  }
  if (!js::classNamed(KSJavaBundleClassLoaderClassName)) {
    ks::log("KSJavaClassLoaderForPath: cannot locate class %@", KSJavaBundleClassLoaderClassName);
    return nullptr;
  }
  id locator = KSJavaResourceLocatorForPath(paths);
  if (!locator) return nullptr;
  id loader = newInstance(KSJavaBundleClassLoaderClassName, "KSJavaClassLoaderForPath");
  if (!loader) return nullptr;
  if (!js::guarded("KSJavaClassLoaderForPath", [&] { ks::send<void>(loader, sel<"setResourceLocator:">(), locator); })) {
    KSRelease(loader);
    return nullptr;
  }
  if (!shared) return ks::rootFace(loader)->autorelease();
  // The bridge reads it from any thread, without the lock.
  __atomic_store_n(&_KSJavaCL, loader, __ATOMIC_RELEASE);
  return loader;
}

KSArray* _KSJavaClassesFromVector(id vector) {
  if (!vector) return nullptr;
  KSMutableArray* classes = KSMutableArray::class_()->array();
  bool read = js::guarded("_KSJavaClassesFromVector", [&] {
    int count = ks::send<int>(vector, sel<"size">());
    for (int i = 0; i < count; i++)
      if (id each = ks::send<id>(vector, sel<"elementAt:">(), i)) classes->addObject(each);
  });
  return read ? classes : nullptr;
}

KSArray* KSJavaClassesFromClassLoader(id loader) {
  if (!loader || !ks::rootFace(loader)->respondsToSelector(sel<"getClasses">())) return nullptr;
  id vector = nullptr;
  if (!js::guarded("KSJavaClassesFromClassLoader", [&] { vector = ks::send<id>(loader, sel<"getClasses">()); }))
    return nullptr;
  return _KSJavaClassesFromVector(vector);
}

KSArray* KSJavaClassesFromClassLoaderFromPath(id loader, KSArray* paths) {
  if (!loader || !ks::rootFace(loader)->respondsToSelector(sel<"getClassesFromResourceLocator:">())) return nullptr;
  id locator = KSJavaResourceLocatorForPath(paths);
  if (!locator) return nullptr;
  id vector = nullptr;
  if (!js::guarded("KSJavaClassesFromClassLoaderFromPath",
                   [&] { vector = ks::send<id>(loader, sel<"getClassesFromResourceLocator:">(), locator); }))
    return nullptr;
  return _KSJavaClassesFromVector(vector);
}

KSArray* KSJavaSpecifiedClassesForBundle(KSBundle* bundle, KSDictionary* info, KSArray* names, BOOL shared,
                                         id* machine) {
  ks::HeldLock guard(_KSBundleDataLock);
  if (!info) info = bundle ? bundle->infoDictionary() : nullptr;
  id vm = _KSJavaVM;
  if (!vm) {
    // Under the slow set-up the machine starts without the bundle's own
    // classes, which its loader then reaches. The fast one has put every
    // bundle on the class path, and the bundle whose classes started it
    // still gets them here: answering none would leave it without its
    // principal class, and its classes without their bundle.
    KSMutableDictionary* copy = info ? info->mutableCopy() : KSMutableDictionary::class_()->alloc()->init();
    ks::rootFace(copy)->autorelease();
    if (!js::fastSetup())
      for (KSString* key : {KSJavaPath, KSJavaUserPath, KSJavaClasses}) copy->removeObjectForKey(key);
    vm = KSJavaBundleSetup(bundle, copy);
    if (machine) *machine = vm;
  } else if (machine) {
    *machine = vm;
  }
  if (!vm) return nullptr;
  KSDictionary* definitive = KSJavaDefinitiveSetupDictionary(info, YES);
  KSMutableArray* entries = KSMutableArray::class_()->array();
  for (BOOL system : {YES, NO})
    if (KSArray* part = _KSJavaPathCompsForBundle(bundle, definitive, system)) entries->addObjectsFromArray(part);
  KSArray* kept = existingEntries(entries);
  if (entries->count() && kept->count() == 0) return nullptr;
  id loader = KSJavaClassLoaderForPath(kept, shared);
  if (!loader) return nullptr;
  KSArray* classes = nullptr;
  if (!names) {
    classes = KSJavaClassesFromClassLoaderFromPath(loader, kept);
  } else {
    KSMutableArray* found = KSMutableArray::class_()->array();
    for (uint32_t i = 0; i < names->count(); i++) {
      id cls = nullptr;
      js::guarded("KSJavaSpecifiedClassesForBundle",
                  [&] { cls = ks::send<id>(loader, sel<"loadClass:">(), names->objectAtIndex(i)); });
      if (cls) found->addObject(cls);
    }
    classes = found;
  }
  if (auto* more = static_cast<KSArray*>(_KeyOfClass(definitive->objectForKey(KSJavaClasses), KSArray::class_()))) {
    for (uint32_t i = 0; i < more->count(); i++) {
      id cls = nullptr;
      js::guarded("KSJavaSpecifiedClassesForBundle",
                  [&] { cls = ks::send<id>(loader, sel<"loadClass:">(), more->objectAtIndex(i)); });
      if (!cls) ks::log("KSJavaSpecifiedClassesForBundle: no class path entry holds class %@", more->objectAtIndex(i));
    }
  }
  return classes;
}

KSArray* KSJavaClassesForBundle(KSBundle* bundle, BOOL shared, id* machine) {
  return KSJavaSpecifiedClassesForBundle(bundle, nullptr, nullptr, shared, machine);
}

KSArray* KSJavaClassesFromPath(KSArray* paths, KSArray* names, BOOL shared, id* machine) {
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionary();
  info->setObject_forKey(str<"">(), KSJavaRoot);
  info->setObject_forKey(paths ? static_cast<id>(paths) : KSArray::class_()->array(), KSJavaPath);
  return KSJavaSpecifiedClassesForBundle(nullptr, info, names, shared, machine);
}

}  // extern "C"
