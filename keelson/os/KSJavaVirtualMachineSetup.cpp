// Setting the Java machine up for a bundle: the class path from the
// bundle, the machine's own entries and (fast set-up) every other bundle
// that provides Java classes; the machine made through the class
// KSJavaVirtualMachine, found by name; the shared class loader; the
// native-library directories on KSRuntime's search list. A process has
// one machine: once one runs, the bridge answers it for every later
// initWithClassPath:, and the entries it lacks are reached through the
// shared class loader. _KSJavaVM is written only here, under the bundle
// lock that bundle loading holds.

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSJavaSetupPrivate.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;
namespace js = ks::javasetup;

void post(KSString* name, id object) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(name, object);
}

KSDictionary* infoOf(KSBundle* bundle, KSDictionary* info) {
  return info ? info : bundle ? bundle->infoDictionary() : nullptr;
}

void addEntries(KSMutableArray* to, KSArray* entries) {
  if (entries) to->addObjectsFromArray(entries);
}

// entries without repeats, the first of each kept.
KSArray* uniqueEntries(KSArray* entries) {
  KSMutableArray* kept = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < entries->count(); i++)
    if (!kept->containsObject(entries->objectAtIndex(i))) kept->addObject(entries->objectAtIndex(i));
  return kept;
}

// The bundles of allFrameworks then allBundles whose information provides
// Java classes.
KSArray* javaBundles() {
  KSMutableArray* found = KSMutableArray::class_()->array();
  KSArray* all = KSBundle::class_()->allFrameworks()->arrayByAddingObjectsFromArray(KSBundle::class_()->allBundles());
  for (uint32_t i = 0; i < all->count(); i++) {
    auto* bundle = static_cast<KSBundle*>(all->objectAtIndex(i));
    if (KSJavaProvidesClasses(bundle->infoDictionary())) found->addObject(bundle);
  }
  return found;
}

// The bundle's native-library directories, B/Resources/<entry>.
KSArray* libraryDirectories(KSBundle* bundle, KSDictionary* info) {
  return _KSJavaAbsolutePath(bundle, KSJavaDefinitiveSetupDictionary(infoOf(bundle, info), YES), KSJavaLibraryPath,
                             str<"Resources">());
}

// Sends selector with each directory to KSRuntime; false without the class.
bool changeLibrarySearchPaths(KSArray* directories, SEL selector) {
  Class runtime = js::classNamed(str<"brisen.amberlin.keelson.KSRuntime">());
  if (!runtime) return false;
  for (uint32_t i = 0; i < directories->count(); i++) {
    KSString* directory = static_cast<KSString*>(directories->objectAtIndex(i));
    js::guarded("KSJavaLibrarySearchPath",
                [&] { ks::send<void>(ks::classAsObject(runtime), selector, directory); });
  }
  return true;
}

void addLibraryDirectories(KSBundle* bundle, KSDictionary* info) {
  if (!changeLibrarySearchPaths(libraryDirectories(bundle, info), sel<"addPathToLibrarySearchPaths:">()))
    ks::log("KSJavaBundleSetup: cannot locate class brisen.amberlin.keelson.KSRuntime, library search path not set up");
}

id setUp(KSBundle* bundle, KSDictionary* given, bool fast) {
  KSDictionary* info = infoOf(bundle, given);
  bool ownMachine = _KeyOfClass(info ? info->objectForKey(KSJavaOwnVirtualMachine) : nullptr, KSString::class_());
  if (_KSJavaVM && !ownMachine) return _KSJavaVM;
  post(KSJavaWillSetupVirtualMachineNotification, nullptr);
  Class machineClass = js::classNamed(str<"KSJavaVirtualMachine">());
  if (!machineClass) return nullptr;
  info = KSJavaDefinitiveSetupDictionary(info, YES);

  // The bundle's entries, the machine's own, the bundle's user entries;
  // under the fast set-up every Java bundle's entries after them.
  KSMutableArray* bundleEntries = KSMutableArray::class_()->array();
  addEntries(bundleEntries, _KSJavaAbsolutePath(bundle, info, KSJavaPath, nullptr));
  KSString* own = nullptr;
  js::guarded("KSJavaBundleSetup", [&] { own = ks::send<KSString*>(ks::classAsObject(machineClass), sel<"defaultClassPath">()); });
  KSMutableArray* classPath = KSMutableArray::class_()->arrayWithArray(bundleEntries);
  if (own && own->length()) addEntries(classPath, own->componentsSeparatedByString(KSJavaPathSeparator));
  KSArray* userEntries = _KeyOfClass(info->objectForKey(KSJavaUserPath), KSArray::class_())
                             ? static_cast<KSArray*>(info->objectForKey(KSJavaUserPath))
                             : nullptr;
  addEntries(classPath, userEntries);
  addEntries(bundleEntries, userEntries);
  KSArray* bundles = javaBundles();
  if (fast) {
    KSMutableArray* system = KSMutableArray::class_()->array();
    KSMutableArray* user = KSMutableArray::class_()->array();
    for (uint32_t i = 0; i < bundles->count(); i++) {
      auto* each = static_cast<KSBundle*>(bundles->objectAtIndex(i));
      addEntries(system, _KSJavaPathCompsForBundle(each, nullptr, YES));
      addEntries(user, _KSJavaPathCompsForBundle(each, nullptr, NO));
    }
    for (KSMutableArray* part : {system, user}) {
      addEntries(classPath, part);
      addEntries(bundleEntries, part);
    }
  }

  post(KSJavaWillCreateVirtualMachineNotification, nullptr);
  id machine = nullptr;
  KSString* joined = classPath->componentsJoinedByString(KSJavaPathSeparator);
  js::guarded("KSJavaBundleSetup", [&] {
    machine = ks::send<id>(ks::send<id>(ks::classAsObject(machineClass), sel<"alloc">()), sel<"initWithClassPath:">(),
                           joined);
  });
  post(KSJavaDidCreateVirtualMachineNotification, machine);
  if (!machine) return nullptr;
  if (!_KSJavaVM) {
    __atomic_store_n(&_KSJavaVM, machine, __ATOMIC_RELEASE);  // keeps the reference init gave
  } else {
    if (machine == _KSJavaVM)
      ks::log("KSJavaBundleSetup: bundle %@ asks for a machine of its own; a process has one, so it gets the running one",
              bundle ? bundle->bundlePath() : str<"(none)">());
    ks::rootFace(machine)->autorelease();
  }
  // The toolkit property is left as the machine has it: setting it to a
  // toolkit class no library here provides would break any later use of
  // the toolkit.

  if (fast) {
    if (bundles->count()) addLibraryDirectories(bundle, given);
    // The machine may have run before with another class path: the shared
    // loader reaches the entries it lacks (its parent finds the others).
    KSJavaClassLoaderForPath(uniqueEntries(bundleEntries), YES);
    for (uint32_t i = 0; i < bundles->count(); i++) {
      auto* each = static_cast<KSBundle*>(bundles->objectAtIndex(i));
      each->_setJavaClassesLoaded();
      each->load();
    }
  } else {
    KSMutableArray* system = KSMutableArray::class_()->array();
    KSMutableArray* user = KSMutableArray::class_()->array();
    KSMutableArray* others = KSMutableArray::class_()->array();
    for (uint32_t i = 0; i < bundles->count(); i++) {
      auto* each = static_cast<KSBundle*>(bundles->objectAtIndex(i));
      if (each == bundle) continue;
      others->addObject(each);
      addEntries(system, _KSJavaPathCompsForBundle(each, nullptr, YES));
      addEntries(user, _KSJavaPathCompsForBundle(each, nullptr, NO));
    }
    if (others->count()) {
      addEntries(system, user);
      KSJavaClassLoaderForPath(system, YES);
      for (uint32_t i = 0; i < others->count(); i++) static_cast<KSBundle*>(others->objectAtIndex(i))->load();
    }
    // Adding a directory twice leaves one entry, so once covers "for each".
    if (bundles->count()) addLibraryDirectories(bundle, given);
  }

  if (auto* names = static_cast<KSArray*>(_KeyOfClass(info->objectForKey(KSJavaClasses), KSArray::class_()))) {
    for (uint32_t i = 0; i < names->count(); i++) {
      auto* name = static_cast<KSString*>(_KeyOfClass(names->objectAtIndex(i), KSString::class_()));
      BOOL found = NO;
      if (name) js::guarded("KSJavaBundleSetup", [&] { found = ks::send<BOOL>(machine, sel<"findClass:">(), name); });
      if (!found) ks::log("KSJavaBundleSetup: cannot load class %@", names->objectAtIndex(i));
    }
  }
  post(KSJavaDidSetupVirtualMachineNotification, machine);
  return machine;
}

}  // namespace

extern "C" {

// Under the bundle lock (recursive) when called from outside bundle
// loading too, so the globals are written by one thread at a time.
id _KSFastJavaBundleSetup(KSBundle* bundle, KSDictionary* info) {
  ks::HeldLock guard(_KSBundleDataLock);
  return setUp(bundle, info, true);
}

id KSJavaBundleSetup(KSBundle* bundle, KSDictionary* info) {
  ks::HeldLock guard(_KSBundleDataLock);
  return setUp(bundle, info, js::fastSetup());
}

id KSJavaSetup(KSDictionary* info) { return KSJavaBundleSetup(nullptr, info); }

id KSJavaSetupVirtualMachine(void) {
  KSBundle* main = KSBundle::class_()->mainBundle();
  KSMutableDictionary* info = main ? main->infoDictionary()->mutableCopy() : KSMutableDictionary::class_()->alloc()->init();
  ks::rootFace(info)->autorelease();
  info->setObject_forKey(str<"YES">(), str<"KSJavaNeeded">());
  return KSJavaSetup(info);
}

void KSJavaBundleCleanup(KSBundle* bundle, KSDictionary* info) {
  if (!changeLibrarySearchPaths(libraryDirectories(bundle, info), sel<"removePathFromLibrarySearchPaths:">()))
    ks::log("KSJavaBundleCleanup: cannot locate class brisen.amberlin.keelson.KSRuntime, library search path not "
            "cleaned up");
}

}  // extern "C"
