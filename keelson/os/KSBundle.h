// KSBundle: one object per bundle directory (by its path with links
// resolved) that reads the directory's information dictionary, finds its
// resources by name, type, language and interface style, reads its strings
// tables, loads its library and tells which bundle a class came from.
// Bundles are never freed while the path table holds them, which is for the
// life of the process.
//
//   KSBundle* kit = KSBundle::class_()->bundleForClass(SomeClass::class_());
//   KSString* path = kit->pathForResource_ofType(ks::str<"Panel">(), ks::str<"plist">());
//   KSString* text = kit->localizedStringForKey_value_table(key, ks::str<"">(), ks::str<"Messages">());
//
// Names, types and languages that hold "/" or NUL or are "." or "..", and
// subdirectories that are absolute or climb with "..", find nothing; a name
// may begin with one "../" (one directory above the one searched) as long
// as that stays inside the bundle directory.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct VLDeployedBundle;

struct KSBundle : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // An autoreleased initWithPath:.
    Self* bundleWithPath(KSString* path) { return ks::send<Self*>(this, ks::sel<"bundleWithPath:">(), path); }
    // The bundle of the library that defines cls (the main bundle for nil
    // and for a class whose library is not known).
    KSBundle* bundleForClass(Class cls) { return ks::send<KSBundle*>(this, ks::sel<"bundleForClass:">(), cls); }
    // The bundle of the program's own directory; nil when it cannot be found.
    KSBundle* mainBundle() { return ks::send<KSBundle*>(this, ks::sel<"mainBundle">()); }
    // New arrays: the main bundle and the bundles made with initWithPath:;
    // the frameworks linked into the program and those made with
    // initWithPath:; both of them.
    KSArray* allBundles() { return ks::send<KSArray*>(this, ks::sel<"allBundles">()); }
    KSArray* allFrameworks() { return ks::send<KSArray*>(this, ks::sel<"allFrameworks">()); }
    KSArray* loadedBundles() { return ks::send<KSArray*>(this, ks::sel<"loadedBundles">()); }
    // A resource of a bundle directory given by path, without making a bundle.
    KSString* pathForResource_ofType_inDirectory(KSString* name, KSString* type, KSString* bundlePath) {
      return ks::send<KSString*>(this, ks::sel<"pathForResource:ofType:inDirectory:">(), name, type, bundlePath);
    }
    KSArray* pathsForResourcesOfType_inDirectory(KSString* type, KSString* bundlePath) {
      return ks::send<KSArray*>(this, ks::sel<"pathsForResourcesOfType:inDirectory:">(), type, bundlePath);
    }
    // The search under every resource operation: directory, then each
    // language directory of languages in order; at most limit results. The
    // first two arguments are not used.
    KSArray* findBundleResources_callingMethod_directory_languages_name_types_limit(
        KSBundle* bundle, SEL method, KSString* directory, KSArray* languages, KSString* name, KSArray* types,
        uint32_t limit) {
      return ks::send<KSArray*>(this,
                                ks::sel<"findBundleResources:callingMethod:directory:languages:name:types:limit:">(),
                                bundle, method, directory, languages, name, types, limit);
    }
    void setSystemLanguages(KSArray* languages) {
      ks::send<void>(this, ks::sel<"setSystemLanguages:">(), languages);
    }
    // From the category OVLibraryResources (ovcontrol): the first existing
    // file named name.type beside the main bundle or in directory of a
    // library directory of any domain; nil when none exists.
    KSString* pathForLibraryResource_type_directory(KSString* name, KSString* type, KSString* directory) {
      return ks::send<KSString*>(this, ks::sel<"pathForLibraryResource:type:directory:">(), name, type, directory);
    }
    // Category KSJavaSetupPrivate (KSJavaSetup.h): the fast Java set-up
    // switch, 1 (fast, the default) or 0 (slow).
    int _usesFastJavaBundleSetup() { return ks::send<int>(this, ks::sel<"_usesFastJavaBundleSetup">()); }
    void _setUsesFastJavaBundleSetup(BOOL fast) {
      ks::send<void>(this, ks::sel<"_setUsesFastJavaBundleSetup:">(), fast);
    }
  };
  KS_CLASS_FACE(KSBundle)

  uint32_t _flags;
  KSMutableDictionary* _infoDictionary;
  void* _reserved5;
  Class _principalClass;
  KSString* _tmp1;
  KSString* _tmp2;
  void* _reserved1;
  void* _reserved0;

  // The one bundle for the directory at path (the receiver is freed when
  // another answers); nil when path is not a readable directory.
  KSBundle* initWithPath(KSString* path) { return ks::send<KSBundle*>(this, ks::sel<"initWithPath:">(), path); }

  KSDictionary* infoDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"infoDictionary">()); }
  KSString* bundlePath() { return ks::send<KSString*>(this, ks::sel<"bundlePath">()); }
  KSString* resourcePath() { return ks::send<KSString*>(this, ks::sel<"resourcePath">()); }
  KSArray* bundleLanguages() { return ks::send<KSArray*>(this, ks::sel<"bundleLanguages">()); }
  // Forgets the strings tables read so far.
  void invalidateResourceCache() { ks::send<void>(this, ks::sel<"invalidateResourceCache">()); }
  // The resource "Defaults.plist" as a dictionary, or an empty one.
  KSDictionary* defaultsDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"defaultsDictionary">()); }

  // ---- Resources: the first match or nil, searching the resource
  // directory (and subdirectory) before the language directories of the
  // user's languages ("KSLanguages"), or of language alone.
  KSString* pathForResource_ofType(KSString* name, KSString* type) {
    return ks::send<KSString*>(this, ks::sel<"pathForResource:ofType:">(), name, type);
  }
  KSString* pathForResource_ofType_inDirectory(KSString* name, KSString* type, KSString* subdirectory) {
    return ks::send<KSString*>(this, ks::sel<"pathForResource:ofType:inDirectory:">(), name, type, subdirectory);
  }
  KSString* pathForResource_ofType_inDirectory_forLanguage(KSString* name, KSString* type, KSString* subdirectory,
                                                          KSString* language) {
    return ks::send<KSString*>(this, ks::sel<"pathForResource:ofType:inDirectory:forLanguage:">(), name, type,
                               subdirectory, language);
  }
  // Every match, in the order found; a nil type lists every entry.
  KSArray* pathsForResourcesOfType_inDirectory(KSString* type, KSString* subdirectory) {
    return ks::send<KSArray*>(this, ks::sel<"pathsForResourcesOfType:inDirectory:">(), type, subdirectory);
  }
  KSArray* pathsForResourcesOfType_inDirectory_forLanguage(KSString* type, KSString* subdirectory,
                                                           KSString* language) {
    return ks::send<KSArray*>(this, ks::sel<"pathsForResourcesOfType:inDirectory:forLanguage:">(), type,
                              subdirectory, language);
  }

  // The text of key in the strings table (nil or empty: "Localizable");
  // value, or key when value is empty, when the table lacks it.
  KSString* localizedStringForKey_value_table(KSString* key, KSString* value, KSString* table) {
    return ks::send<KSString*>(this, ks::sel<"localizedStringForKey:value:table:">(), key, value, table);
  }

  // ---- Code.
  // Loads the bundle's library and its Java classes (KSJavaSetup.h) once;
  // YES when either is loaded. A bundle with Java classes needs no library.
  BOOL load() { return ks::send<BOOL>(this, ks::sel<"load">()); }
  // Library code is never unloaded: NO. A bundle whose Java classes are
  // loaded takes its native-library directories off the search list.
  BOOL unload() { return ks::send<BOOL>(this, ks::sel<"unload">()); }
  // Marks the bundle's Java classes loaded (category KSJavaSetupPrivate).
  void _setJavaClassesLoaded() { ks::send<void>(this, ks::sel<"_setJavaClassesLoaded">()); }
  // Both load the code first when no load was attempted.
  Class principalClass() { return ks::send<Class>(this, ks::sel<"principalClass">()); }
  Class classNamed(KSString* name) { return ks::send<Class>(this, ks::sel<"classNamed:">(), name); }
  // The bundle's library file (R/libE.so for "KSExecutable" E, R/libB.so,
  // then for a framework R/../../Executables/libB.so), recorded once found.
  KSString* _computeExecutablePath() { return ks::send<KSString*>(this, ks::sel<"_computeExecutablePath">()); }

  // ---- From the web library's category VLDeployedBundle (velora/server,
  // libVelora): the shared resource bundle of the receiver's directory.
  VLDeployedBundle* deployedBundle() { return ks::send<VLDeployedBundle*>(this, ks::sel<"deployedBundle">()); }
};

// KSDebugString: a string marked as having gone through localization; it
// answers the characters of the copy it wraps.
struct KSDebugString : KSString {
  KS_CLASS_FACE(KSDebugString)
  KSString* string;
};

extern "C" {

// Posted once per bundle whose classes a load brought in, only while the
// default center has an observer for it; user info KSLoadedClasses holds
// the names of those classes.
extern KSString* const KSBundleDidLoadNotification;
extern KSString* const KSLoadedClasses;

// s itself when it is a KSDebugString, else a new autoreleased one wrapping it.
KSString* _KSLocalizedString(KSString* s);
BOOL _KSIsLocalizedString(KSString* s);

// The base library's own bundle: its framework directory beside its library,
// else <installation root>/Frameworks/Keelson.framework. Found once.
KSBundle* _KSKeelsonBundle(void);

// From now on no library is loaded.
void KSBundleDisableCodeLoading(void);
// Makes a bundle made with initWithPath: (not a framework) the main bundle.
void _KSSetMainBundle(KSBundle* bundle);
}
