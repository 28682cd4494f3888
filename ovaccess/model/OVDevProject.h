// OVDevProject, the reader of a project directory's "FY.project" file: an
// application run from its project directory (and the tools that edit one)
// learn from it the project's name, its sub-projects, the frameworks it names
// and the resources (model directories among them) it lists. A project is
// read when first asked for, kept in a process-wide table (not retained)
// while someone holds it, and read again once its file changes. The table,
// the local framework projects and the model groups made for projects are
// shared by every thread under one lock.
//
//   OVDevProject* project = OVDevProject::class_()->devProjectForDirectory(dir);
//   KSArray* bundles = project->frameworkBundles();
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDate;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSMutableSet;
struct KSString;
struct OVModelGroup;

struct OVDevProject : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The current project of dir's project directory (read again when its
    // file changed); the old one when the file is gone; nil without either.
    Self* devProjectForDirectory(KSString* dir) { return ks::send<Self*>(this, ks::sel<"devProjectForDirectory:">(), dir); }
    BOOL devProjectIsLoadedForDirectory(KSString* dir) {
      return ks::send<BOOL>(this, ks::sel<"devProjectIsLoadedForDirectory:">(), dir);
    }
    // dir standardized; an "lproj" directory gives its parent; nil for nil.
    KSString* projectDirectoryForDirectory(KSString* dir) {
      return ks::send<KSString*>(this, ks::sel<"projectDirectoryForDirectory:">(), dir);
    }
    // The "FY.project" file of dir's project directory when it exists.
    KSString* projectFileForDirectory(KSString* dir) {
      return ks::send<KSString*>(this, ks::sel<"projectFileForDirectory:">(), dir);
    }
    KSDate* dateForFile(KSString* path) { return ks::send<KSDate*>(this, ks::sel<"dateForFile:">(), path); }
    // The project of that name among the directories of the user default
    // "KSProjectSearchPath" (else "OVProjectSourceSearchPaths"), the table
    // built once per process; the first project found of a name wins.
    Self* localFrameworkProjectsNamed(KSString* name) {
      return ks::send<Self*>(this, ks::sel<"localFrameworkProjectsNamed:">(), name);
    }
  };
  KS_CLASS_FACE(OVDevProject)

  KSMutableDictionary* _dictionary;  // retained: the file as a deep mutable property list
  KSString* _projectDirectory;       // retained, standardized
  KSString* _languageDirectory;      // retained; made on first use
  KSDate* _modificationDate;         // retained: the file's date when read

  // Nil (and the receiver released) without a project file, for a file that
  // is not a dictionary or does not parse, and for an "Aggregate" project.
  OVDevProject* initWithDirectory(KSString* dir) {
    return ks::send<OVDevProject*>(this, ks::sel<"initWithDirectory:">(), dir);
  }
  BOOL isCurrent() { return ks::send<BOOL>(this, ks::sel<"isCurrent">()); }
  KSString* projectDirectory() { return ks::send<KSString*>(this, ks::sel<"projectDirectory">()); }
  KSString* projectName() { return ks::send<KSString*>(this, ks::sel<"projectName">()); }
  OVDevProject* superProject() { return ks::send<OVDevProject*>(this, ks::sel<"superProject">()); }
  OVDevProject* rootProject() { return ks::send<OVDevProject*>(this, ks::sel<"rootProject">()); }
  KSString* languageDirectory() { return ks::send<KSString*>(this, ks::sel<"languageDirectory">()); }
  // "FILESTABLE"'s list of key; a value only at the file's top level is
  // wrapped in a one-element list and stored there first; else nil.
  KSMutableArray* fileListForKey(KSString* key) { return ks::send<KSMutableArray*>(this, ks::sel<"fileListForKey:">(), key); }
  void addFile_forKey(KSString* file, KSString* key) { ks::send<void>(this, ks::sel<"addFile:forKey:">(), file, key); }
  void removeFile_forKey(KSString* file, KSString* key) { ks::send<void>(this, ks::sel<"removeFile:forKey:">(), file, key); }
  BOOL containsFile_forKey(KSString* file, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"containsFile:forKey:">(), file, key);
  }
  void setIsLocalizable_forFile(BOOL flag, KSString* file) {
    ks::send<void>(this, ks::sel<"setIsLocalizable:forFile:">(), flag, file);
  }
  KSString* pathForFile(KSString* file) { return ks::send<KSString*>(this, ks::sel<"pathForFile:">(), file); }
  // "OTHER_RESOURCES" then "VLAPP_RESOURCES", each walked last to first.
  KSArray* resourcesOfType(KSString* extension) { return ks::send<KSArray*>(this, ks::sel<"resourcesOfType:">(), extension); }
  // The projects of the "SUBPROJECTS" entries, last to first.
  KSArray* subProjects() { return ks::send<KSArray*>(this, ks::sel<"subProjects">()); }
  // The bundles of the "FRAMEWORKS" names, last to first, found as local
  // framework projects or in the "FRAMEWORKSEARCH" directories and the
  // system library's Frameworks directory.
  KSArray* frameworkBundles() { return ks::send<KSArray*>(this, ks::sel<"frameworkBundles">()); }
};

extern "C" {
// path with its leading make variable replaced (the combined
// "$(TARVO_ROOT)$(...)" prefixes are tried first); other paths unchanged.
KSString* _pathWithMakeVariableSubstitution(KSString* path);
}

namespace ov {

// The categories the project reader adds to the base collections
// (strings-file reading, deep mutable copies, identity search).
// KSDictionary::+dictionaryWithContentsOfStringsFile:: an autoreleased
// dictionary, or nil for a missing file, a parse error or another value.
KSDictionary* dictionaryWithContentsOfStringsFile(KSString* path);
// Dictionaries and arrays at every depth copied mutable; other values shared.
id mutablePropertyList(id plist);
BOOL containsIdenticalObject(KSArray* array, id object);

// The project category of OVModelGroup's class side.
// The cached group of the project's tree (made on first use).
OVModelGroup* modelGroupForProject(OVDevProject* project);
// A new group (owned by the caller) of every model directory of the tree.
OVModelGroup* newGroupForProject(OVDevProject* project);
OVModelGroup* modelGroupForResourceDirectory(KSString* dir);
OVModelGroup* modelGroupForResourcePath(KSString* path);
void flushModelGroupCache();

}  // namespace ov
