// OVDevProject: a project directory's "FY.project" file read as a deep
// mutable property list, with the file lists, sub-projects and framework
// bundles it names. Process-wide, under one recursive lock: the project table
// (directory text -> project, not retained; a project leaves it when its last
// reference goes, and that last release is taken under the same lock so a
// lookup never hands out a project that is being freed) and the local
// framework projects (name -> project, retained, built once).
#include "ovaccess/model/OVDevProject.h"

#include <map>
#include <mutex>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileAttributes.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/_OVDevProjectTables.h"

namespace {

using ks::sel;
using ks::str;

std::map<std::string, OVDevProject*>& projectTable() {
  static auto* table = new std::map<std::string, OVDevProject*>;
  return *table;
}
KSMutableDictionary* localProjects = nullptr;  // retained; made once

std::string key(KSString* dir) { return dir->UTF8String(); }

KSFileManager* files() { return KSFileManager::class_()->defaultManager(); }

// ---- Class side.

KSString* projectDirectoryForDirectory(Class, SEL, KSString* dir) {
  if (!dir) return nullptr;
  KSString* standard = dir->stringByStandardizingPath();
  // A language directory belongs to the project around it.
  if (standard->pathExtension()->isEqualToString(str<"lproj">())) return standard->stringByDeletingLastPathComponent();
  return standard;
}

KSString* projectFileForDirectory(Class self, SEL, KSString* dir) {
  KSString* project = ks::asClass<OVDevProject>(self)->projectDirectoryForDirectory(dir);
  if (!project) return nullptr;
  KSString* file = project->stringByAppendingPathComponent(str<"FY.project">());
  return files()->fileExistsAtPath(file) ? file : nullptr;
}

KSDate* dateForFile(Class, SEL, KSString* path) {
  KSDictionary* attributes = files()->fileAttributesAtPath_traverseLink(path, YES);
  return attributes ? ks::as<KSDate>(attributes->objectForKey(KSFileModificationDate)) : nullptr;
}

BOOL devProjectIsLoadedForDirectory(Class self, SEL, KSString* dir) {
  KSString* project = ks::asClass<OVDevProject>(self)->projectDirectoryForDirectory(dir);
  if (!project) return NO;
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  return projectTable().count(key(project)) ? YES : NO;
}

// Answered retained and autoreleased while the lock is held, so the caller
// owns a reference before any other thread can drop the last one.
OVDevProject* devProjectForDirectory(Class self, SEL, KSString* dir) {
  auto meta = ks::asClass<OVDevProject>(self);
  KSString* project = meta->projectDirectoryForDirectory(dir);
  if (!project) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  auto found = projectTable().find(key(project));
  OVDevProject* known = found == projectTable().end() ? nullptr : found->second;
  if (known && known->isCurrent()) return known->retain()->autorelease();
  // No file: the old project (stale or nil) is all there is.
  if (!meta->projectFileForDirectory(project)) return known ? known->retain()->autorelease() : nullptr;
  OVDevProject* read = meta->alloc()->initWithDirectory(project);
  return read ? read->autorelease() : (known ? known->retain()->autorelease() : nullptr);
}

void addProjectsIn(KSString* dir) {
  KSString* base = dir->stringByStandardizingPath();
  KSArray* entries = files()->directoryContentsAtPath(base);
  for (uint32_t i = entries ? entries->count() : 0; i > 0; i--) {
    KSString* entry = base->stringByAppendingPathComponent(ks::as<KSString>(entries->objectAtIndex(i - 1)));
    if (!files()->fileExistsAtPath(entry->stringByAppendingPathComponent(str<"FY.project">()))) continue;
    OVDevProject* project = OVDevProject::class_()->devProjectForDirectory(entry);
    KSString* name = project ? project->projectName() : nullptr;
    // The first project found under a name keeps it.
    if (name && !localProjects->objectForKey(name)) localProjects->setObject_forKey(project, name);
  }
}

OVDevProject* localFrameworkProjectsNamed(Class, SEL, KSString* name) {
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  if (!localProjects) {
    localProjects = KSMutableDictionary::class_()->alloc()->initWithCapacity(8);
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSArray* dirs = defaults->arrayForKey(str<"KSProjectSearchPath">());
    if (!dirs) dirs = defaults->arrayForKey(str<"OVProjectSourceSearchPaths">());
    for (uint32_t i = 0; dirs && i < dirs->count(); i++) {
      id dir = dirs->objectAtIndex(i);
      if (ks::rootFace(dir)->isKindOfClass(KSString::class_())) addProjectsIn(ks::as<KSString>(dir));
    }
  }
  return name ? ks::as<OVDevProject>(localProjects->objectForKey(name)) : nullptr;
}

// ---- Reading, lifetime.

OVDevProject* initWithDirectory(OVDevProject* self, SEL, KSString* dir) {
  self = ks::sendSuper<OVDevProject*>(&OVDevProject::_obrt_class, self, sel<"init">());
  if (!self) return self;
  auto meta = ks::asClass<OVDevProject>(self->isa);
  KSString* project = meta->projectDirectoryForDirectory(dir);
  KSString* file = project ? meta->projectFileForDirectory(project) : nullptr;
  KSDictionary* contents = file ? ov::dictionaryWithContentsOfStringsFile(file) : nullptr;
  KSString* type = contents ? ks::as<KSString>(contents->objectForKey(str<"PROJECTTYPE">())) : nullptr;
  bool aggregate = type && ks::rootFace(type)->isKindOfClass(KSString::class_()) &&
                   type->isEqualToString(str<"Aggregate">());
  if (!contents || aggregate) {
    self->release();
    return nullptr;
  }
  self->_projectDirectory = ks::as<KSString>(project->copy());
  self->_dictionary = ks::as<KSMutableDictionary>(ov::mutablePropertyList(contents))->retain();
  if (!ks::rootFace(self->_dictionary->objectForKey(str<"FILESTABLE">()))->isKindOfClass(KSDictionary::class_()))
    self->_dictionary->setObject_forKey(KSMutableDictionary::class_()->dictionaryWithCapacity(4), str<"FILESTABLE">());
  KSDate* date = meta->dateForFile(file);
  self->_modificationDate = date ? date->retain() : nullptr;
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  projectTable()[key(self->_projectDirectory)] = self;
  return self;
}

// The last release runs under the table's lock: a lookup either retained
// the project before it, or finds it gone from the table.
void release(OVDevProject* self, SEL) {
  std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
  ks::sendSuper<void>(&OVDevProject::_obrt_class, self, sel<"release">());
}

void dealloc(OVDevProject* self, SEL) {
  {
    std::lock_guard<std::recursive_mutex> hold(ov::devProjectLock());
    if (self->_projectDirectory) {
      auto found = projectTable().find(key(self->_projectDirectory));
      if (found != projectTable().end() && found->second == self) projectTable().erase(found);
    }
  }
  if (self->_dictionary) self->_dictionary->release();
  if (self->_projectDirectory) self->_projectDirectory->release();
  if (self->_languageDirectory) self->_languageDirectory->release();
  if (self->_modificationDate) self->_modificationDate->release();
  ks::sendSuper<void>(&OVDevProject::_obrt_class, self, sel<"dealloc">());
}

BOOL isCurrent(OVDevProject* self, SEL) {
  KSString* file = self->_projectDirectory->stringByAppendingPathComponent(str<"FY.project">());
  KSDate* now = ks::asClass<OVDevProject>(self->isa)->dateForFile(file);
  if (!now || !self->_modificationDate) return NO;
  return now->isEqualToDate(self->_modificationDate);
}

KSString* projectDirectory(OVDevProject* self, SEL) { return self->_projectDirectory; }

KSString* stringValue(OVDevProject* self, KSString* key) {
  id value = self->_dictionary->objectForKey(key);
  return value && ks::rootFace(value)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value) : nullptr;
}

KSString* projectName(OVDevProject* self, SEL) { return stringValue(self, str<"PROJECTNAME">()); }

OVDevProject* superProject(OVDevProject* self, SEL) {
  KSString* parent = self->_projectDirectory->stringByDeletingLastPathComponent();
  // The top of the file system has no parent to look in.
  if (parent->length() == 0 || parent->isEqualToString(self->_projectDirectory)) return nullptr;
  return ks::asClass<OVDevProject>(self->isa)->devProjectForDirectory(parent);
}

OVDevProject* rootProject(OVDevProject* self, SEL) {
  OVDevProject* root = self;
  while (OVDevProject* up = root->superProject()) root = up;
  return root;
}

KSString* languageDirectory(OVDevProject* self, SEL) {
  if (!self->_languageDirectory) {
    KSString* language = stringValue(self, str<"LANGUAGE">());
    KSString* dir = self->_projectDirectory;
    if (language) dir = dir->stringByAppendingPathComponent(language->stringByAppendingPathExtension(str<"lproj">()));
    self->_languageDirectory = dir->retain();
  }
  return self->_languageDirectory;
}

KSMutableDictionary* filesTable(OVDevProject* self) {
  return ks::as<KSMutableDictionary>(self->_dictionary->objectForKey(str<"FILESTABLE">()));
}

KSMutableArray* fileListForKey(OVDevProject* self, SEL, KSString* key) {
  KSMutableDictionary* table = filesTable(self);
  id list = table->objectForKey(key);
  if (list && ks::rootFace(list)->isKindOfClass(KSMutableArray::class_())) return ks::as<KSMutableArray>(list);
  // A single value at the file's top level stands for a list of one.
  id top = self->_dictionary->objectForKey(key);
  if (!top) return nullptr;
  KSMutableArray* made = KSMutableArray::class_()->arrayWithCapacity(1);
  if (ks::rootFace(top)->isKindOfClass(KSArray::class_()))
    made->addObjectsFromArray(ks::as<KSArray>(top));
  else
    made->addObject(top);
  table->setObject_forKey(made, key);
  return made;
}

void addFileForKey(OVDevProject* self, SEL, KSString* file, KSString* key) {
  KSMutableArray* list = self->fileListForKey(key);
  if (!list) {
    list = KSMutableArray::class_()->arrayWithCapacity(1);
    filesTable(self)->setObject_forKey(list, key);
  }
  if (file) list->addObject(file);
}

void removeFileForKey(OVDevProject* self, SEL, KSString* file, KSString* key) {
  if (KSMutableArray* list = self->fileListForKey(key)) ks::send<void>(list, sel<"removeObject:">(), file);
}

BOOL containsFileForKey(OVDevProject* self, SEL, KSString* file, KSString* key) {
  KSMutableArray* list = self->fileListForKey(key);
  return list && list->containsObject(file) ? YES : NO;
}

KSMutableDictionary* localizableFiles(OVDevProject* self) {
  id table = self->_dictionary->objectForKey(str<"LOCALIZABLE_FILES">());
  if (table && ks::rootFace(table)->isKindOfClass(KSMutableDictionary::class_())) return ks::as<KSMutableDictionary>(table);
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  self->_dictionary->setObject_forKey(made, str<"LOCALIZABLE_FILES">());
  return made;
}

void setIsLocalizableForFile(OVDevProject* self, SEL, BOOL flag, KSString* file) {
  if (!file) return;
  if (flag)
    localizableFiles(self)->setObject_forKey(file, file);
  else
    localizableFiles(self)->removeObjectForKey(file);
}

KSString* pathForFile(OVDevProject* self, SEL, KSString* file) {
  bool localized = localizableFiles(self)->objectForKey(file) != nullptr;
  return (localized ? self->languageDirectory() : self->_projectDirectory)->stringByAppendingPathComponent(file);
}

void addResources(OVDevProject* self, KSString* key, KSString* extension, KSMutableArray* into) {
  KSMutableArray* list = self->fileListForKey(key);
  for (uint32_t i = list ? list->count() : 0; i > 0; i--) {
    id name = list->objectAtIndex(i - 1);
    if (!ks::rootFace(name)->isKindOfClass(KSString::class_())) continue;
    if (ks::as<KSString>(name)->pathExtension()->isEqualToString(extension)) into->addObject(name);
  }
}

KSArray* resourcesOfType(OVDevProject* self, SEL, KSString* extension) {
  KSMutableArray* found = KSMutableArray::class_()->arrayWithCapacity(4);
  addResources(self, str<"OTHER_RESOURCES">(), extension, found);
  addResources(self, str<"VLAPP_RESOURCES">(), extension, found);
  return found;
}

KSArray* subProjects(OVDevProject* self, SEL) {
  KSMutableArray* found = KSMutableArray::class_()->arrayWithCapacity(4);
  KSMutableArray* list = self->fileListForKey(str<"SUBPROJECTS">());
  for (uint32_t i = list ? list->count() : 0; i > 0; i--) {
    id entry = list->objectAtIndex(i - 1);
    if (!ks::rootFace(entry)->isKindOfClass(KSString::class_())) continue;
    KSString* dir = self->_projectDirectory->stringByAppendingPathComponent(ks::as<KSString>(entry));
    if (OVDevProject* sub = ks::asClass<OVDevProject>(self->isa)->devProjectForDirectory(dir)) found->addObject(sub);
  }
  return found;
}

KSString* firstLibraryDirectory(KSSearchPathDomainMask domain) {
  KSArray* dirs = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, domain, NO);
  return dirs && dirs->count() ? ks::as<KSString>(dirs->objectAtIndex(0)) : str<"">();
}

KSArray* frameworkBundles(OVDevProject* self, SEL) {
  KSMutableArray* search = KSMutableArray::class_()->arrayWithCapacity(4);
  if (KSMutableArray* listed = self->fileListForKey(str<"FRAMEWORKSEARCH">())) search->addObjectsFromArray(listed);
  search->addObject(firstLibraryDirectory(KSSystemDomainMask)->stringByAppendingPathComponent(str<"Frameworks">()));
  KSMutableArray* bundles = KSMutableArray::class_()->arrayWithCapacity(4);
  KSMutableArray* names = self->fileListForKey(str<"FRAMEWORKS">());
  auto bundleClass = KSBundle::class_();
  for (uint32_t i = names ? names->count() : 0; i > 0; i--) {
    id entry = names->objectAtIndex(i - 1);
    if (!ks::rootFace(entry)->isKindOfClass(KSString::class_())) continue;
    KSString* name = ks::as<KSString>(entry);
    KSBundle* bundle = nullptr;
    OVDevProject* local = ks::asClass<OVDevProject>(self->isa)->localFrameworkProjectsNamed(name->stringByDeletingPathExtension());
    if (local) bundle = bundleClass->bundleWithPath(local->projectDirectory());
    for (uint32_t s = 0; !bundle && s < search->count(); s++) {
      id dir = search->objectAtIndex(s);
      if (!ks::rootFace(dir)->isKindOfClass(KSString::class_())) continue;
      KSString* path = ks::as<KSString>(dir)->stringByAppendingPathComponent(name);
      if (path->hasPrefix(str<"$">())) path = _pathWithMakeVariableSubstitution(path);
      bundle = bundleClass->bundleWithPath(path);
    }
    if (bundle) bundles->addObject(bundle);
  }
  return bundles;
}

KSString* description(OVDevProject* self, SEL) {
  return KSString::class_()->stringWithFormat(str<"<%@: %@>">(), ks::rootFace(ks::classAsObject(self->isa))->description(),
                                              self->_projectDirectory);
}

}  // namespace

namespace ov {

std::recursive_mutex& devProjectLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

}  // namespace ov

extern "C" KSString* _pathWithMakeVariableSubstitution(KSString* path) {
  if (!path) return nullptr;
  struct Prefix {
    KSString* text;
    KSString* (*replacement)();
  };
  // The combined prefixes first, so "$(TARVO_ROOT)$(LOCAL_LIBRARY_DIR)" is
  // never read as the root followed by a literal rest.
  const Prefix prefixes[] = {
      {str<"$(TARVO_ROOT)$(LOCAL_LIBRARY_DIR)">(), [] { return firstLibraryDirectory(KSLocalDomainMask); }},
      {str<"$(TARVO_ROOT)$(SYSTEM_LIBRARY_DIR)">(), [] { return firstLibraryDirectory(KSSystemDomainMask); }},
      {str<"$(TARVO_ROOT)">(), [] { return KSCorlissRootDirectory(); }},
      {str<"$(LOCAL_LIBRARY_DIR)">(), [] { return firstLibraryDirectory(KSLocalDomainMask); }},
      {str<"$(SYSTEM_LIBRARY_DIR)">(), [] { return firstLibraryDirectory(KSSystemDomainMask); }},
      {str<"$(USER_LIBRARY_DIR)">(),
       [] { return firstLibraryDirectory(KSUserDomainMask)->stringByExpandingTildeInPath(); }},
      {str<"$(HOME)">(), [] { return KSHomeDirectory(); }},
  };
  for (const Prefix& p : prefixes) {
    if (!path->hasPrefix(p.text)) continue;
    KSString* replacement = p.replacement();
    KSString* rest = path->substringFromIndex(p.text->length());
    return (replacement ? replacement : str<"">())->stringByAppendingString(rest);
  }
  return path;
}

KS_CLASS_DEFINITION(OVDevProject, KSObject);
KS_REGISTER_CLASS(OVDevProject,
                  {
                      ks::method<initWithDirectory>("initWithDirectory:"),
                      ks::method<release>("release"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<isCurrent>("isCurrent"),
                      ks::method<projectDirectory>("projectDirectory"),
                      ks::method<projectName>("projectName"),
                      ks::method<superProject>("superProject"),
                      ks::method<rootProject>("rootProject"),
                      ks::method<languageDirectory>("languageDirectory"),
                      ks::method<fileListForKey>("fileListForKey:"),
                      ks::method<addFileForKey>("addFile:forKey:"),
                      ks::method<removeFileForKey>("removeFile:forKey:"),
                      ks::method<containsFileForKey>("containsFile:forKey:"),
                      ks::method<setIsLocalizableForFile>("setIsLocalizable:forFile:"),
                      ks::method<pathForFile>("pathForFile:"),
                      ks::method<resourcesOfType>("resourcesOfType:"),
                      ks::method<subProjects>("subProjects"),
                      ks::method<frameworkBundles>("frameworkBundles"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<devProjectForDirectory>("devProjectForDirectory:"),
                      ks::method<devProjectIsLoadedForDirectory>("devProjectIsLoadedForDirectory:"),
                      ks::method<projectDirectoryForDirectory>("projectDirectoryForDirectory:"),
                      ks::method<projectFileForDirectory>("projectFileForDirectory:"),
                      ks::method<dateForFile>("dateForFile:"),
                      ks::method<localFrameworkProjectsNamed>("localFrameworkProjectsNamed:"),
                  });
