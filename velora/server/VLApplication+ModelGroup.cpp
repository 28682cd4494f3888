// The category ModelGroup of VLApplication: the default model group the
// application class gives the persistence layer as the model group class's
// delegate, made from the model directories of the application's and the
// frameworks' project bundles. The persistence layer is not linked here, so
// its classes are reached by name.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/collections/KSSet.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLDeployedBundle.h"
#include "velora/server/VLMadeOnce.h"
#include "velora/server/VLResourceManager.h"

namespace {

using ks::sel;
using ks::str;

Class persistenceClass(const char* name) {
  Class found = velora::classNamed(name);
  if (!found) ks::raise(KSInternalInconsistencyException, "VLApplication: the class %s is not loaded", name);
  return found;
}

id modelGroupFromBundles(Class, SEL, KSArray* bundles) {
  id group = ks::send<id>(ks::send<id>(ks::send<id>(persistenceClass("OVModelGroup"), sel<"alloc">()), sel<"init">()),
                          sel<"autorelease">());
  Class modelClass = persistenceClass("OVModel");
  for (uint32_t i = 0; i < bundles->count(); i++) {
    KSArray* paths = ks::as<VLDeployedBundle>(bundles->objectAtIndex(i))->pathsForResourcesOfType(str<"ovmodeld">());
    for (uint32_t j = 0; j < paths->count(); j++) {
      KSString* path = ks::as<KSString>(paths->objectAtIndex(j));
      KSString* name = path->lastPathComponent()->stringByDeletingPathExtension();
      if (ks::send<id>(group, sel<"modelNamed:">(), name)) {
        KSString* warning = str<"Warning! - Attempt to load model named %@ again from model: %@">();
        if (VLApplication* app = VLApplication::class_()->application())
          app->logWithFormat(warning, name, path);
        else
          KSLog(warning, name, path);
        continue;
      }
      id model = ks::send<id>(ks::send<id>(modelClass, sel<"alloc">()), sel<"initWithContentsOfFile:">(), path);
      ks::send<void>(group, sel<"addModel:">(), KSAutorelease(model));
    }
  }
  return group;
}

// The first fetches ask for the group on several worker threads at once:
// one of them makes it while the others wait, so every caller gets the same
// group and the models are read once.
velora::MadeOnce<id> defaultGroup;

id defaultModelGroup(Class self, SEL) {
  return defaultGroup.get([self] {
    VLResourceManager* manager = VLApplication::class_()->application()->resourceManager();
    KSMutableSet* bundles = KSMutableSet::class_()->set();
    if (id app = manager->_appProjectBundle()) bundles->addObject(app);
    bundles->addObjectsFromArray(manager->_allFrameworkProjectBundles());
    return KSRetain(ks::asClass<VLApplication>(self)->_modelGroupFromBundles(bundles->allObjects()));
  });
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, ModelGroup, {},
                     {ks::method<defaultModelGroup>("defaultModelGroup"),
                      ks::method<modelGroupFromBundles>("_modelGroupFromBundles:")});
