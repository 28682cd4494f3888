// Finding scripts by class name and keeping the classes made of them.
// Three tables remember paths by name and framework, paths by name found
// through the project bundles, and classes by path; a miss is stored as
// the marker "Not_Found_Marker" and never looked for again. All of them,
// and the interpreter's work, are used under one recursive lock, which a
// raising script releases on its way out.
//
// Direct-action names come from URLs: a name holding "/" or ".." could
// reach a script outside the resources or fill the tables with misses of
// made-up paths, so it finds no script and leaves no entry.
#include "velora/pages/elements/VLScriptedClass.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/Tindle.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLScriptClasses.h"

namespace {

using ks::sel;
using ks::str;

VLMultiKeyDictionary* ThePathsByNameAndFramework = nullptr;
KSMutableDictionary* ThePathsByName = nullptr;
KSMutableDictionary* TheClassesByPath = nullptr;
KSRecursiveLock* TheLock = nullptr;
KSString* const TheMarker = str<"Not_Found_Marker">();

id reader() { return ks::classAsObject(VLScriptedClass::class_()); }

void initialize(Class self, SEL) {
  if (self != &VLScriptedClass::_obrt_class) return;
  ThePathsByNameAndFramework = VLMultiKeyDictionary::class_()->alloc()->initWithCapacity(16);
  ThePathsByName = KSMutableDictionary::class_()->alloc()->init();
  TheClassesByPath = KSMutableDictionary::class_()->alloc()->init();
  TheLock = KSRecursiveLock::class_()->alloc()->init();
  Tindle::class_()->tindle();
}

bool isPlainName(KSString* name) {
  return name && name->length() > 0 && name->rangeOfString(str<"/">()).length == 0 &&
         name->rangeOfString(str<"..">()).length == 0;
}

VLResourceManager* resources() { return VLApp ? ks::as<VLApplication>(VLApp)->resourceManager() : nullptr; }

KSString* unmarked(id path) { return path == TheMarker ? nullptr : ks::as<KSString>(path); }

KSString* cachedPathInFramework(KSString* name, KSString* framework) {
  if (id kept = ThePathsByNameAndFramework->objectForKeys(name, framework)) return unmarked(kept);
  VLResourceManager* manager = resources();
  KSString* path = manager ? manager->pathForResourceNamed_inFramework_languages(
                                 name->stringByAppendingString(str<".vls">()), framework, nullptr)
                           : nullptr;
  if (!path && manager && name->isEqualToString(str<"Main">()) && VLDefaultAppIsRunning())
    path = manager->pathForResourceNamed_inFramework_languages(str<"_PGWDefaultMain.vls">(), str<"Pagewright">(), nullptr);
  ThePathsByNameAndFramework->setObject_forKeys(path ? static_cast<id>(path) : TheMarker, name, framework);
  return path;
}

// The application's project bundle first (its own resources when it runs
// from no project), then every framework's.
KSString* cachedPath(KSString* name) {
  if (id kept = ThePathsByName->objectForKey(name)) return unmarked(kept);
  VLResourceManager* manager = resources();
  KSString* file = name->stringByAppendingString(str<".vls">());
  KSString* path = nullptr;
  if (manager) {
    id application = manager->_appProjectBundle();
    if (!application) path = manager->pathForResourceNamed_inFramework_languages(file, nullptr, nullptr);
    KSMutableArray* bundles = KSMutableArray::class_()->array();
    if (application) bundles->addObject(application);
    if (KSArray* frameworks = manager->_allFrameworkProjectBundles()) bundles->addObjectsFromArray(frameworks);
    for (uint32_t i = 0, n = bundles->count(); !path && i < n; i++) {
      auto* bundle = ks::as<VLDeployedBundle>(bundles->objectAtIndex(i));
      KSString* relative = bundle ? bundle->relativePathForResourceNamed_forLanguage(file, nullptr) : nullptr;
      if (relative) path = bundle->bundlePath()->stringByAppendingPathComponent(relative);
    }
  }
  ThePathsByName->setObject_forKey(path ? static_cast<id>(path) : TheMarker, name);
  return path;
}

Class cachedClass(KSString* path, KSString* name, KSString* superclassName) {
  VLApplication* application = ks::as<VLApplication>(VLApp);
  bool caching = application ? application->isCachingEnabled() : true;
  id before = TheClassesByPath->objectForKey(path);
  id kept = velora::keptUnlessScriptChanged(before, path, caching, reader(), [&]() -> id {
    Class made = nullptr;
    KS_DURING
      made = velora::classFromScriptAtPath(path, name, superclassName);
    KS_HANDLER
      TheClassesByPath->removeObjectForKey(path);
      localException->raise();
    KS_ENDHANDLER
    return made ? ks::classAsObject(made) : TheMarker;
  });
  if (kept != before) TheClassesByPath->setObject_forKey(kept, path);
  return kept == TheMarker ? nullptr : ks::objectAsClass(kept);
}

Class classInFramework(Class, SEL, KSString* name, KSString* superclassName, KSString* framework) {
  if (!isPlainName(name)) return nullptr;
  ks::HeldLock held(TheLock);
  KSString* path = cachedPathInFramework(name, framework);
  return path ? cachedClass(path, name, superclassName) : nullptr;
}

Class classInProjects(Class, SEL, KSString* name, KSString* superclassName) {
  if (!isPlainName(name)) return nullptr;
  ks::HeldLock held(TheLock);
  KSString* path = cachedPath(name);
  return path ? cachedClass(path, name, superclassName) : nullptr;
}

}  // namespace

KS_CLASS_DEFINITION(VLScriptedClass, KSObject);
KS_REGISTER_CLASS(VLScriptedClass, {},
                  {ks::method<initialize>("initialize"),
                   ks::method<classInFramework>("_scriptedClassWithName:superclassName:inFramework:"),
                   ks::method<classInProjects>("_scriptedClassWithName:superclassName:")});
