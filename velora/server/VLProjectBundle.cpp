// VLProjectBundle's methods and the project list of the search path. A
// project reads its project file once (PROJECTNAME, PROJECTTYPE and
// FILESTABLE's SUBPROJECTS are all it uses) and its subprojects on first
// use; a project is searched in its root, its language directories and its
// subprojects, never in "WebServerResources" or "Resources".
#include <atomic>
#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLDeployedBundle.h"

namespace {

using ks::sel;
using ks::str;
using Project = VLProjectBundle;

void debugLog(KSString* format, id argument, id second = nil, id third = nil) {
  VLApplication::class_()->_debugWithFormat(format, argument, second, third);
}

Project* initWithPath(Project* self, SEL, KSString* path) {
  self = ks::sendSuper<Project*>(&Project::_obrt_class, self, sel<"initWithPath:">(), path);
  if (!self) return nil;
  self->_fyProjectDictionary =
      KSDictionary::class_()->alloc()->initWithContentsOfFile(path->stringByAppendingPathComponent(str<"FY.project">()));
  KSString* name = ks::as<KSString>(self->_fyProjectDictionary->objectForKey(str<"PROJECTNAME">()));
  if (!name) {
    self->release();
    debugLog(str<"** Warning: Unable to locate PROJECTNAME for \"%@/FY.project\"">(), path);
    return nil;
  }
  self->_projectName = ks::as<KSString>(name->copy());
  return self;
}

void dealloc(Project* self, SEL _cmd) {
  KSRelease(self->_projectName);
  KSRelease(self->_subprojects);
  KSRelease(self->_fyProjectDictionary);
  ks::sendSuper<void>(&Project::_obrt_class, self, _cmd);
}

KSString* projectName(Project* self, SEL) { return self->_projectName; }
KSString* projectPath(Project* self, SEL) { return self->_bundlePath; }
VLProjectBundle* projectBundle(Project* self, SEL) { return self; }
KSDictionary* fyProjectDictionary(Project* self, SEL) { return self->_fyProjectDictionary; }

BOOL isFramework(Project* self, SEL) {
  KSString* type = ks::as<KSString>(self->_fyProjectDictionary->objectForKey(str<"PROJECTTYPE">()));
  return type && type->lowercaseString()->_containsString(str<"framework">());
}

// Made whole before it is kept, so a missing subproject leaves the
// sentinel and a later lookup tries again.
KSDictionary* subprojects(Project* self, SEL) {
  if (self->_subprojects) return self->_subprojects;
  KSDictionary* table = ks::as<KSDictionary>(self->_fyProjectDictionary->objectForKey(str<"FILESTABLE">()));
  KSArray* names = ks::as<KSArray>(table->objectForKey(str<"SUBPROJECTS">()));
  KSMutableDictionary* found = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0; names && i < names->count(); i++) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    KSString* path = self->_bundlePath->stringByAppendingPathComponent(name);
    VLProjectBundle* sub = VLProjectBundle::class_()->bundleWithPath(path);
    if (!sub) ks::raise(KSGenericException, "Unable to locate subproject at %@", path);
    found->setObject_forKey(sub, name);
  }
  self->_subprojects = KSDictionary::class_()->alloc()->initWithDictionary(found);
  return self->_subprojects;
}

KSString* cachedPlace(Project* self, KSString* name, KSString* language) {
  return ks::send<KSString*>(self, sel<"_cachedRelativePathForResourceNamed:inDirectory:forLanguage:">(), name,
                             str<".">(), language);
}

// A hit in a subproject is led by the subproject's directory name.
template <class Ask>
KSString* inSubprojects(Project* self, Ask ask) {
  KSDictionary* subs = self->subprojects();
  KSArray* keys = subs->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    if (KSString* found = ask(ks::as<Project>(subs->objectForKey(key)))) return key->stringByAppendingPathComponent(found);
  }
  return nil;
}

KSString* privateForLanguages(Project* self, SEL, KSString* name, KSArray* languages) {
  KSString* found = ks::send<KSString*>(self, sel<"_relativePathForResourceNamed:inDirectory:forLanguages:">(), name,
                                        str<".">(), languages);
  if (found) return found;
  return inSubprojects(self, [&](Project* sub) { return sub->relativePathForResourceNamed_forLanguages(name, languages); });
}

KSString* privateForLanguage(Project* self, SEL, KSString* name, KSString* language) {
  if (KSString* found = cachedPlace(self, name, language)) return found;
  return inSubprojects(self, [&](Project* sub) { return cachedPlace(sub, name, language); });
}

KSArray* privatePathsOfType(Project* self, SEL, KSString* type) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  all->addObjectsFromArray(ks::send<KSArray*>(self, sel<"_pathsForResourcesInSubprojectsOfType:">(), type));
  all->addObjectsFromArray(velora::pathsForResourcesOfTypeInDirectory(type, self->_bundlePath));
  return all;
}

KSArray* pathsInSubprojects(Project* self, SEL, KSString* type) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  KSArray* subs = self->subprojects()->allValues();
  for (uint32_t i = 0; i < subs->count(); i++)
    all->addObjectsFromArray(ks::as<Project>(subs->objectAtIndex(i))->pathsForResourcesOfType(type));
  return all;
}

KSString* description(Project* self, SEL) {
  return ks::format("<%@: projectName: \"%@\" projectPath: \"%@\" subprojects: %@>", KSStringFromClass(self->isa),
                    self->_projectName, self->_bundlePath,
                    self->_subprojects ? static_cast<id>(self->_subprojects) : static_cast<id>(str<"Undefined">()));
}

// ---- The project list.

std::atomic<KSArray*> TheProjectsArrayArray{nil};
std::mutex TheGlobalLock;

KSArray* projectsInDirectory(KSString* directory) {
  KSMutableArray* projects = KSMutableArray::class_()->array();
  KSMutableDictionary* byIdentity = KSMutableDictionary::class_()->dictionary();
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  KSArray* entries = files->directoryContentsAtPath(directory);
  for (uint32_t i = 0; entries && i < entries->count(); i++) {
    KSString* path = directory->stringByAppendingPathComponent(ks::as<KSString>(entries->objectAtIndex(i)));
    if (!files->fileExistsAtPath(path->stringByAppendingPathComponent(str<"FY.project">()))) continue;
    VLProjectBundle* project = VLProjectBundle::class_()->bundleWithPath(path);
    if (!project) {
      debugLog(str<"** Warning: Unable to create project bundle for path \"%@\"">(), path);
      continue;
    }
    KSString* name = project->projectName();
    if (!name) {
      debugLog(str<"** Warning: Project bundle has no name. %@">(), project);
      continue;
    }
    KSString* identity = name->stringByAppendingPathExtension(project->isFramework() ? str<"framework">() : str<"vla">());
    if (VLProjectBundle* earlier = ks::as<VLProjectBundle>(byIdentity->objectForKey(identity))) {
      debugLog(str<"** Warning: More than one project with the name \"%@\".  Using %@ rather than %@">(), name,
               earlier->projectPath(), project->projectPath());
      continue;
    }
    byIdentity->setObject_forKey(project, identity);
    projects->addObject(project);
  }
  return projects;
}

VLProjectBundle* projectBundleForProjectNamed(Class, SEL, KSString* name, BOOL isFramework) {
  KSArray* lists = velora::allProjects();
  for (uint32_t i = 0; i < lists->count(); i++) {
    KSArray* list = ks::as<KSArray>(lists->objectAtIndex(i));
    for (uint32_t j = 0; j < list->count(); j++) {
      VLProjectBundle* project = ks::as<VLProjectBundle>(list->objectAtIndex(j));
      if (project->projectName()->isEqualToString(name) && project->isFramework() == isFramework) return project;
    }
  }
  return nil;
}

}  // namespace

namespace velora {

KSArray* allProjects() {
  if (KSArray* made = TheProjectsArrayArray.load(std::memory_order_acquire)) return made;
  std::lock_guard held(TheGlobalLock);
  if (KSArray* made = TheProjectsArrayArray.load(std::memory_order_acquire)) return made;
  // VLApplication's own settings while no main program stored its class.
  Class application = velora::compiledApplicationClass();
  if (!application) application = VLApplication::class_();
  KSArray* searchPath = ks::send<KSArray*>(application, sel<"projectSearchPath">());
  KSMutableArray* lists = KSMutableArray::class_()->array();
  for (uint32_t i = 0; searchPath && i < searchPath->count(); i++)
    lists->addObject(projectsInDirectory(ks::as<KSString>(searchPath->objectAtIndex(i))));
  KSArray* made = KSArray::class_()->alloc()->initWithArray(lists);
  TheProjectsArrayArray.store(made, std::memory_order_release);
  return made;
}

}  // namespace velora

KS_CLASS_DEFINITION(VLProjectBundle, VLDeployedBundle);
KS_REGISTER_CLASS(VLProjectBundle,
                  {ks::method<initWithPath>("initWithPath:"), ks::method<dealloc>("dealloc"),
                   ks::method<projectName>("projectName"), ks::method<projectPath>("projectPath"),
                   ks::method<projectBundle>("projectBundle"), ks::method<isFramework>("isFramework"),
                   ks::method<subprojects>("subprojects"), ks::method<description>("description"),
                   ks::method<fyProjectDictionary>("_fyProjectDictionary"),
                   ks::method<privateForLanguages>("_relativePathForResourceNamed:forLanguages:"),
                   ks::method<privateForLanguage>("_relativePathForResourceNamed:forLanguage:"),
                   ks::method<privatePathsOfType>("_pathsForResourcesOfType:"),
                   ks::method<pathsInSubprojects>("_pathsForResourcesInSubprojectsOfType:")},
                  {ks::method<projectBundleForProjectNamed>("projectBundleForProjectNamed:isFramework:")}, {});
