// The class side of OVAdaptor: set-up and the adaptor lock, the refusal to
// make an OVAdaptor itself, adaptors found and loaded by name through the
// name cache, and the listing of installed adaptors. A cache entry holds
// only what a lookup found: a lookup that finds nothing removes the entry,
// so the next call searches the disk again.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"
#include "ovaccess/model/OVModel.h"

id _OVAdaptorLock = nullptr;

namespace {

using ks::sel;
using ks::str;

KSMutableDictionary* theNameCache = nullptr;
KSMutableDictionary* theRegistry = nullptr;

// The platform word of information files, then the file every platform reads.
const char* const infoFormats[] = {"%@/Resources/Info-linux.plist", "%@/Resources/Info.plist"};

void requireName(KSString* name, SEL cmd) {
  if (!name) ks::raise(KSInvalidArgumentException, "*** -%s: name argument cannot be nil", sel_getName(cmd));
}

// A name usable as one path component: not empty, no "/" and no NUL.
bool isPlainName(KSString* name) {
  uint32_t length = name->length();
  if (!length) return false;
  for (uint32_t i = 0; i < length; i++) {
    unichar c = name->characterAtIndex(i);
    if (c == '/' || c == 0) return false;
  }
  return true;
}

// ---- Set-up.

void nowMultiThreaded(Class self, SEL, KSNotification*) {
  static const bool made = [] {
    __atomic_store_n(&_OVAdaptorLock, KSRecursiveLock::class_()->new_(), __ATOMIC_RELEASE);
    return true;
  }();
  (void)made;
  KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
      ks::classAsObject(self), KSWillBecomeMultiThreadedNotification, nil);
}

void initialize(Class self, SEL) {
  if (self != OVAdaptor::class_()) return;
  theNameCache = KSMutableDictionary::class_()->alloc()->init();
  theRegistry = KSMutableDictionary::class_()->alloc()->init();
  if (ks::isMultiThreaded()) {
    nowMultiThreaded(self, nullptr, nullptr);
    return;
  }
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      ks::classAsObject(self), sel<"_ovNowMultiThreaded:">(), KSWillBecomeMultiThreadedNotification, nil);
}

// ---- Making instances.

id alloc(Class self, SEL) { return ks::asClass<OVAdaptor>(self)->allocWithZone(KSDefaultMallocZone()); }

id allocWithZone(Class self, SEL cmd, KSZone* zone) {
  if (self == OVAdaptor::class_())
    ks::raise(KSInvalidArgumentException, "*** -%s: Use +adaptorWithName: or +adaptorWithModel: to create an adaptor.",
              sel_getName(cmd));
  return ks::sendSuper<id>(&OVAdaptor::_obrt_class, ks::classAsObject(self), cmd, zone);
}

// ---- The name cache.

KSMutableDictionary* dictionaryForAdaptorNamed(Class, SEL cmd, KSString* name) {
  requireName(name, cmd);
  KSMutableDictionary* entry = ks::as<KSMutableDictionary>(theNameCache->objectForKey(name));
  if (!entry) {
    entry = KSMutableDictionary::class_()->dictionary();
    theNameCache->setObject_forKey(entry, name);
  }
  return entry;
}

KSString* frameworkNameForAdaptorName(Class, SEL, KSString* name) {
  return name->stringByAppendingString(str<"OVAdaptor">());
}

KSString* adaptorNameForFrameworkName(Class, SEL, KSString* name) {
  KSString* suffix = str<"OVAdaptor">();
  if (!name->hasSuffix(suffix)) return name;
  return name->substringToIndex(name->length() - suffix->length());
}

KSString* pathForAdaptorNamed(Class self, SEL cmd, KSString* name) {
  requireName(name, cmd);
  auto* cls = ks::asClass<OVAdaptor>(self);
  KSString* framework = cls->frameworkNameForAdaptorName(name);
  KSMutableDictionary* entry = cls->dictionaryForAdaptorNamed(framework);
  if (id cached = entry->objectForKey(str<"path">())) return ks::as<KSString>(cached);
  // The name may come from a model file: one that would climb out of the
  // directories searched (or name one of them) finds nothing, so no library
  // outside them is ever loaded.
  KSString* path = isPlainName(name) ? KSBundle::class_()->pathForLibraryResource_type_directory(
                                           framework, str<"framework">(), str<"Frameworks">())
                                     : nullptr;
  if (!path) {
    theNameCache->removeObjectForKey(framework);
    return nil;
  }
  entry->setObject_forKey(path, str<"path">());
  return path;
}

KSBundle* bundleForAdaptorNamed(Class self, SEL cmd, KSString* name) {
  requireName(name, cmd);
  auto* cls = ks::asClass<OVAdaptor>(self);
  KSMutableDictionary* entry = cls->dictionaryForAdaptorNamed(name);
  if (id cached = entry->objectForKey(str<"bundle">())) return ks::as<KSBundle>(cached);
  KSString* path = cls->pathForAdaptorNamed(name);
  KSBundle* bundle = path ? KSBundle::class_()->alloc()->initWithPath(path) : nullptr;
  if (!bundle) {
    theNameCache->removeObjectForKey(name);
    return nil;
  }
  entry->setObject_forKey(bundle, str<"bundle">());
  bundle->release();
  return bundle;
}

KSDictionary* infoDictionaryForAdaptorNamed(Class self, SEL cmd, KSString* name) {
  requireName(name, cmd);
  auto* cls = ks::asClass<OVAdaptor>(self);
  KSMutableDictionary* entry = cls->dictionaryForAdaptorNamed(name);
  if (id cached = entry->objectForKey(str<"info">())) return ks::as<KSDictionary>(cached);
  KSDictionary* info = cls->bundleForAdaptorNamed(name)->infoDictionary();
  if (!info) {
    theNameCache->removeObjectForKey(name);
    return nil;
  }
  // The bundle lookup may have made the entry anew.
  cls->dictionaryForAdaptorNamed(name)->setObject_forKey(info, str<"info">());
  return info;
}

KSString* classNameForAdaptorNamed(Class self, SEL cmd, KSString* name) {
  requireName(name, cmd);
  if (name->isEqual(str<"None">())) return str<"OVNoneAdaptor">();
  id className = ks::asClass<OVAdaptor>(self)->infoDictionaryForAdaptorNamed(name)->objectForKey(
      str<"OVAdaptorClassName">());
  if (!className) {
    theNameCache->removeObjectForKey(name);
    return nil;
  }
  return ks::as<KSString>(className);
}

Class classForAdaptorNamed(Class self, SEL cmd, KSString* name) {
  requireName(name, cmd);
  auto* cls = ks::asClass<OVAdaptor>(self);
  KSString* className = cls->classNameForAdaptorNamed(name);
  if (!className)
    ks::raise(KSInvalidArgumentException,
              "%s: Unable to get the name of the class to instantiate an adaptor with the name %@. The possible "
              "cause for this error are: you don't have the adaptor installed on your system, you are on Ostrum and "
              "have not linked the adaptor into your application, or the info dictionary for this adaptor is "
              "corrupted.\n",
              sel_getName(cmd), name);
  if (Class linked = KSClassFromString(className)) return linked;
  KSBundle* bundle = cls->bundleForAdaptorNamed(name);
  if (!bundle)
    ks::raise(KSInvalidArgumentException,
              "%s: Unable to find the bundle for the adaptor named %@. The possible cause for this error are: you "
              "don't have the adaptor installed on your system, you are on Ostrum and have not linked the adaptor "
              "into your application, or the info dictionnary for this adaptor is corrupted.\n",
              sel_getName(cmd), name);
  Class loaded = bundle->classNamed(className);
  if (!loaded) {
    theNameCache->removeObjectForKey(name);
    ks::raise(KSInvalidArgumentException,
              "%s: Unable to load the bundle for the adaptor named %@. The possible cause for this error are: the "
              "adaptor executable cannot be dynamicly linked into your application, you are on Ostrum and have not "
              "linked the adaptor into your application, or the adaptor executable is not present on your host.\n",
              sel_getName(cmd), name);
  }
  return loaded;
}

// ---- Making adaptors.

id adaptorWithName(Class self, SEL, KSString* name) {
  ks::HeldLock guard(ov::adaptor::lock());
  Class cls = ks::asClass<OVAdaptor>(self)->classForAdaptorNamed(name);
  return ks::asClass<OVAdaptor>(cls)->alloc()->initWithName(name)->autorelease();
}

id adaptorWithModel(Class self, SEL cmd, OVModel* model) {
  KSString* name = model->adaptorName();
  if (!name || !name->length())
    ks::raise(KSInvalidArgumentException, "%s: No adaptor name specified in the model file named %@\n",
              sel_getName(cmd), model->name());
  OVAdaptor* adaptor = ks::asClass<OVAdaptor>(self)->adaptorWithName(name);
  if (!adaptor) ks::raise(KSInvalidArgumentException, "%s: Unable to load the %@ adaptor", sel_getName(cmd), name);
  adaptor->setConnectionDictionary(model->connectionDictionary());
  return adaptor;
}

// ---- Installed adaptors.

KSArray* frameworkPaths(Class, SEL) {
  KSArray* libraries = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSAllDomainsMask, YES);
  uint32_t count = libraries->count();
  KSMutableArray* paths = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++)
    paths->addObject(ks::as<KSString>(libraries->objectAtIndex(i))->stringByAppendingPathComponent(str<"Frameworks">()));
  return paths;
}

KSDictionary* infoDictionaryForFrameworkAtPath(Class, SEL, KSString* path) {
  for (const char* format : infoFormats) {
    KSDictionary* info = KSDictionary::class_()->dictionaryWithContentsOfFile(ks::format(format, path));
    if (info) return info;
  }
  return nil;
}

KSArray* availableNamesForMajorVersion(Class self, SEL, int32_t version) {
  auto* cls = ks::asClass<OVAdaptor>(self);
  KSMutableArray* names = KSMutableArray::class_()->alloc()->init();
  {
    ks::AutoreleasePool pool;
    KSFileManager* files = KSFileManager::class_()->defaultManager();
    KSArray* directories = cls->_frameworkPaths();
    for (uint32_t d = 0, dn = directories->count(); d < dn; d++) {
      KSString* directory = ks::as<KSString>(directories->objectAtIndex(d));
      KSArray* entries = files->directoryContentsAtPath(directory);
      for (uint32_t e = 0, en = entries->count(); e < en; e++) {
        KSString* entry = ks::as<KSString>(entries->objectAtIndex(e));
        if (!entry->pathExtension()->isEqualToString(str<"framework">())) continue;
        KSString* full = ks::format("%@/%@", directory, entry)->stringByStandardizingPath();
        id major = cls->infoDictionaryForFrameworkAtPath(full)->objectForKey(str<"OVAdaptorMajorVersion">());
        if (!major || ks::send<int32_t>(major, sel<"intValue">()) != version) continue;
        KSString* name = cls->adaptorNameForFrameworkName(entry->stringByDeletingPathExtension());
        if (!names->containsObject(name)) names->addObject(name);
      }
    }
  }
  return names->autorelease();
}

KSArray* availableAdaptorNames(Class self, SEL) {
  return ks::asClass<OVAdaptor>(self)->_availableNamesForMajorVersion(2);
}

}  // namespace

namespace ov::adaptor {
KSMutableDictionary* nameCache() { return theNameCache; }
KSMutableDictionary* expressionClassRegistry() { return theRegistry; }
id lock() { return __atomic_load_n(&_OVAdaptorLock, __ATOMIC_ACQUIRE); }
}  // namespace ov::adaptor

KS_REGISTER_CATEGORY(OVAdaptor, OVAdaptorLoading, {},
                     {
                         ks::method<initialize>("initialize"),
                         ks::method<nowMultiThreaded>("_ovNowMultiThreaded:"),
                         ks::method<alloc>("alloc"),
                         ks::method<allocWithZone>("allocWithZone:"),
                         ks::method<dictionaryForAdaptorNamed>("dictionaryForAdaptorNamed:"),
                         ks::method<frameworkNameForAdaptorName>("frameworkNameForAdaptorName:"),
                         ks::method<adaptorNameForFrameworkName>("adaptorNameForFrameworkName:"),
                         ks::method<pathForAdaptorNamed>("pathForAdaptorNamed:"),
                         ks::method<bundleForAdaptorNamed>("bundleForAdaptorNamed:"),
                         ks::method<infoDictionaryForAdaptorNamed>("infoDictionaryForAdaptorNamed:"),
                         ks::method<classNameForAdaptorNamed>("classNameForAdaptorNamed:"),
                         ks::method<classForAdaptorNamed>("classForAdaptorNamed:"),
                         ks::method<adaptorWithName>("adaptorWithName:"),
                         ks::method<adaptorWithModel>("adaptorWithModel:"),
                         ks::method<frameworkPaths>("_frameworkPaths"),
                         ks::method<infoDictionaryForFrameworkAtPath>("infoDictionaryForFrameworkAtPath:"),
                         ks::method<availableNamesForMajorVersion>("_availableNamesForMajorVersion:"),
                         ks::method<availableAdaptorNames>("availableAdaptorNames"),
                     });
