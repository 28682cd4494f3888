// The project category of OVModelGroup: the group of every model directory
// of a project tree (the project's own resources, its frameworks' and its
// sub-projects', recursively), cached by project directory until
// flushModelGroupCache, and the group of a directory or path inside a
// project. The cache is shared by threads under the project tables' lock,
// held while a group is built, so two threads asking at once get one group.
#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/collections/KSSet.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVDevProject.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/_OVDevProjectTables.h"

namespace {

using ks::sel;
using ks::str;

KSMutableDictionary* groupCache = nullptr;  // project directory -> group, retained

void recursivelyAddModelsForProject(Class self, SEL, OVDevProject* project, KSMutableSet* paths) {
  if (!project) return;
  KSString* dir = project->projectDirectory();
  KSArray* models = project->resourcesOfType(str<"ovmodeld">());
  for (uint32_t i = 0; i < models->count(); i++)
    paths->addObject(dir->stringByAppendingPathComponent(ks::as<KSString>(models->objectAtIndex(i))));
  KSArray* bundles = project->frameworkBundles();
  for (uint32_t i = 0; i < bundles->count(); i++)
    paths->addObjectsFromArray(
        ks::as<KSBundle>(bundles->objectAtIndex(i))->pathsForResourcesOfType_inDirectory(str<"ovmodeld">(), nullptr));
  KSArray* subs = project->subProjects();
  for (uint32_t i = 0; i < subs->count(); i++)
    ks::send<void>(ks::classAsObject(self), sel<"recursivelyAddModelsForProject:toSet:">(), subs->objectAtIndex(i), paths);
}

// Owned by the caller; raises what addModel: raises for a clash.
OVModelGroup* newGroupForProject(Class self, SEL, OVDevProject* project) {
  KSMutableSet* paths = KSMutableSet::class_()->set();
  ks::send<void>(ks::classAsObject(self), sel<"recursivelyAddModelsForProject:toSet:">(), project, paths);
  OVModelGroup* group = ks::asClass<OVModelGroup>(self)->alloc()->init();
  KSArray* found = paths->allObjects();
  for (uint32_t i = 0; i < found->count(); i++) {
    OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(ks::as<KSString>(found->objectAtIndex(i)));
    if (!model) continue;
    model->autorelease();
    try {
      group->addModel(model);
    } catch (...) {
      group->release();  // the caller never receives it
      throw;
    }
  }
  return group;
}

OVModelGroup* modelGroupForProject(Class self, SEL, OVDevProject* project) {
  if (!project) return nullptr;
  KSString* dir = project->projectDirectory();
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  if (!groupCache) groupCache = KSMutableDictionary::class_()->alloc()->initWithCapacity(4);
  if (id cached = groupCache->objectForKey(dir)) return ks::as<OVModelGroup>(ks::rootFace(cached)->retain()->autorelease());
  OVModelGroup* group = ks::send<OVModelGroup*>(ks::classAsObject(self), sel<"newGroupForProject:">(), project);
  groupCache->setObject_forKey(group, dir);
  return group->autorelease();
}

OVModelGroup* modelGroupForResourceDirectory(Class self, SEL, KSString* dir) {
  OVDevProject* project = OVDevProject::class_()->devProjectForDirectory(dir);
  if (!project) return nullptr;
  return ks::send<OVModelGroup*>(ks::classAsObject(self), sel<"modelGroupForProject:">(), project->rootProject());
}

OVModelGroup* modelGroupForResourcePath(Class self, SEL, KSString* path) {
  if (!path) return nullptr;
  BOOL isDirectory = NO;
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  KSString* dir = files->fileExistsAtPath_isDirectory(path, &isDirectory) && isDirectory
                      ? path
                      : path->stringByDeletingLastPathComponent();
  return ks::send<OVModelGroup*>(ks::classAsObject(self), sel<"modelGroupForResourceDirectory:">(), dir);
}

void flushModelGroupCache(Class, SEL) {
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  if (groupCache) groupCache->removeAllObjects();
}

void addModelsFromDirectory(OVModelGroup* self, SEL, KSString* dir) {
  KSArray* entries = dir ? KSFileManager::class_()->defaultManager()->directoryContentsAtPath(dir) : nullptr;
  for (uint32_t i = 0; entries && i < entries->count(); i++) {
    KSString* entry = ks::as<KSString>(entries->objectAtIndex(i));
    if (!entry->pathExtension()->isEqualToString(str<"ovmodeld">())) continue;
    if (self->modelNamed(entry->stringByDeletingPathExtension())) continue;
    KSString* path = dir->stringByAppendingPathComponent(entry)->stringByResolvingSymlinksInPath();
    if (OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(path)) self->addModel(model->autorelease());
  }
}

}  // namespace

namespace ov {

OVModelGroup* modelGroupForProject(OVDevProject* project) {
  return ks::send<OVModelGroup*>(ks::classAsObject(OVModelGroup::class_()), sel<"modelGroupForProject:">(), project);
}
OVModelGroup* newGroupForProject(OVDevProject* project) {
  return ks::send<OVModelGroup*>(ks::classAsObject(OVModelGroup::class_()), sel<"newGroupForProject:">(), project);
}
OVModelGroup* modelGroupForResourceDirectory(KSString* dir) {
  return ks::send<OVModelGroup*>(ks::classAsObject(OVModelGroup::class_()), sel<"modelGroupForResourceDirectory:">(), dir);
}
OVModelGroup* modelGroupForResourcePath(KSString* path) {
  return ks::send<OVModelGroup*>(ks::classAsObject(OVModelGroup::class_()), sel<"modelGroupForResourcePath:">(), path);
}
void flushModelGroupCache() {
  ks::send<void>(ks::classAsObject(OVModelGroup::class_()), sel<"flushModelGroupCache">());
}

}  // namespace ov

KS_REGISTER_CATEGORY(OVModelGroup, Projects,
                     {
                         ks::method<addModelsFromDirectory>("addModelsFromDirectory:"),
                     },
                     {
                         ks::method<modelGroupForProject>("modelGroupForProject:"),
                         ks::method<newGroupForProject>("newGroupForProject:"),
                         ks::method<recursivelyAddModelsForProject>("recursivelyAddModelsForProject:toSet:"),
                         ks::method<modelGroupForResourceDirectory>("modelGroupForResourceDirectory:"),
                         ks::method<modelGroupForResourcePath>("modelGroupForResourcePath:"),
                         ks::method<flushModelGroupCache>("flushModelGroupCache"),
                     });
