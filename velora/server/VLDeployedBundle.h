// VLDeployedBundle: the resources of an installed application wrapper
// (".vla") or framework (".framework"), searched in "WebServerResources",
// "Resources" and the wrapper itself; VLProjectBundle: a project directory
// (one holding "FY.project") searched in its root, its language directories
// and its subprojects in place of the installed copy while the project lies
// on the project search path. Lookups answer paths relative to the bundle
// ("/" between components), and every answer, a miss too, is remembered:
// a file added after its first lookup is not seen. Bundles are shared per
// path (bundleWithPath:) and live as long as the process.
//
//   VLDeployedBundle* b = VLDeployedBundle::class_()->bundleWithPath(wrapper);
//   KSString* rel = b->relativePathForResourceNamed_forLanguages(name, languages);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSLock;
struct VLMultiKeyDictionary;
struct VLProjectBundle;

struct VLDeployedBundle : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared bundle of path (a new one of the receiving class on the
    // first request); nil when none can be made, also remembered.
    Self* bundleWithPath(KSString* path) { return ks::send<Self*>(this, ks::sel<"bundleWithPath:">(), path); }
  };
  KS_CLASS_FACE(VLDeployedBundle)

  KSString* _bundlePath;
  VLMultiKeyDictionary* _relativePaths;
  KSLock* _mutex;

  VLDeployedBundle* initWithPath(KSString* path) {
    return ks::send<VLDeployedBundle*>(this, ks::sel<"initWithPath:">(), path);
  }
  KSString* relativePathForResourceNamed_forLanguages(KSString* name, KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"relativePathForResourceNamed:forLanguages:">(), name, languages);
  }
  // Only the language's places, or only the neutral ones for nil.
  KSString* relativePathForResourceNamed_forLanguage(KSString* name, KSString* language) {
    return ks::send<KSString*>(this, ks::sel<"relativePathForResourceNamed:forLanguage:">(), name, language);
  }
  KSArray* pathsForResourcesOfType(KSString* extension) {
    return ks::send<KSArray*>(this, ks::sel<"pathsForResourcesOfType:">(), extension);
  }
  KSString* bundlePath() { return ks::send<KSString*>(this, ks::sel<"bundlePath">()); }
  KSString* projectName() { return ks::send<KSString*>(this, ks::sel<"projectName">()); }
  KSString* wrapperName() { return ks::send<KSString*>(this, ks::sel<"wrapperName">()); }
  BOOL isFramework() { return ks::send<BOOL>(this, ks::sel<"isFramework">()); }
  // The project of the same name and kind on the project search path, or nil.
  VLProjectBundle* projectBundle() { return ks::send<VLProjectBundle*>(this, ks::sel<"projectBundle">()); }
};

struct VLProjectBundle : VLDeployedBundle {
  template <class Self>
  struct Meta : VLDeployedBundle::Meta<Self> {
    // The first project of the search path with exactly this name and kind.
    VLProjectBundle* projectBundleForProjectNamed_isFramework(KSString* name, BOOL isFramework) {
      return ks::send<VLProjectBundle*>(this, ks::sel<"projectBundleForProjectNamed:isFramework:">(), name,
                                        isFramework);
    }
  };
  KS_CLASS_FACE(VLProjectBundle)

  KSString* _projectName;
  KSDictionary* _subprojects;  // nil until first read
  KSDictionary* _fyProjectDictionary;

  KSString* projectPath() { return ks::send<KSString*>(this, ks::sel<"projectPath">()); }
  // Subproject directory name to its bundle; raises for a missing one.
  KSDictionary* subprojects() { return ks::send<KSDictionary*>(this, ks::sel<"subprojects">()); }
};

namespace velora {
// The projects of the search path: one array of project bundles per search
// directory, computed once per process.
KSArray* allProjects();
// The directory's entries (not recursive) whose extension is type, as paths.
KSArray* pathsForResourcesOfTypeInDirectory(KSString* type, KSString* directory);
}  // namespace velora
