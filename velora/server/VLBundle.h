// VLBundle: a directory of components and resources with the URL a web
// server serves it under. It finds files by name, type and languages and
// keeps what it read from them: paths, URLs, strings tables, parsed
// templates, settings archives ("vlo"), template encodings and scripted
// classes. Relative keys are "/<language>.lproj/<name>.<type>" or
// "/<name>.<type>"; every place is tested on disk once and remembered, a
// miss too. With caching off, templates, settings and scripts whose files
// changed since their read are read again. A name whose place would lie
// outside the directory is never found.
//
//   VLBundle* b = VLBundle::class_()->alloc()->initWithPath_baseURL(dir, ks::str<"/Velora/Apps/Shop.vla">());
//   KSString* path = b->pathForResourceNamed_ofType_languages(ks::str<"Main">(), ks::str<"html">(), languages);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct KSMutableString;
struct KSRecursiveLock;
struct VLRequest;

struct VLBundle : KSObject {
  KS_CLASS_FACE(VLBundle)

  KSString* _path;
  KSString* _baseURL;
  KSMutableDictionary* _archiveCache;
  KSMutableDictionary* _missingArchiveCache;
  KSMutableDictionary* _encodingCache;
  KSMutableDictionary* _suffixCache;
  KSMutableDictionary* _pathCache;
  KSMutableDictionary* _urlCache;
  KSMutableDictionary* _stringsCache;
  KSMutableDictionary* _templateCache;
  KSMutableDictionary* _classCache;
  KSRecursiveLock* _selfLock;
  KSMutableString* _keyBuffer;
  KSMutableString* _pathBuffer;
  id _resourceFoundMarker;
  id _resourceNotFoundMarker;
  // The template answered last from the cache while caching was on, with
  // copies of the name and languages it was asked for: a page asks for the
  // same one on every request. Forgotten whenever a template is read, or
  // asked for with caching off.
  KSString* _lastTemplateName;
  KSArray* _lastTemplateLanguages;
  id _lastTemplate;

  // Raises for a missing path or one that is no directory, and for a
  // missing or relative base URL.
  VLBundle* initWithPath_baseURL(KSString* path, KSString* baseURL) {
    return ks::send<VLBundle*>(this, ks::sel<"initWithPath:baseURL:">(), path, baseURL);
  }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  KSString* baseURL() { return ks::send<KSString*>(this, ks::sel<"baseURL">()); }
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }

  KSString* pathForResourceNamed_ofType_languages(KSString* name, KSString* type, KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"pathForResourceNamed:ofType:languages:">(), name, type, languages);
  }
  // nil for a request that did not come through a web server.
  KSString* urlForResourceNamed_ofType_languages_request(KSString* name, KSString* type, KSArray* languages,
                                                        VLRequest* request) {
    return ks::send<KSString*>(this, ks::sel<"urlForResourceNamed:ofType:languages:request:">(), name, type,
                               languages, request);
  }
  KSString* stringForKey_inTableNamed_withDefaultValue_languages(KSString* key, KSString* table, KSString* value,
                                                                KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"stringForKey:inTableNamed:withDefaultValue:languages:">(), key, table,
                               value, languages);
  }
  // The element tree the template parser made of "<name>.html" and its
  // "<name>.vld"; nil without an HTML file.
  id templateNamed_languages(KSString* name, KSArray* languages) {
    return ks::send<id>(this, ks::sel<"templateNamed:languages:">(), name, languages);
  }
  KSDictionary* archiveNamed(KSString* name) { return ks::send<KSDictionary*>(this, ks::sel<"archiveNamed:">(), name); }
  uint32_t encodingForResourcesNamed(KSString* name) {
    return ks::send<uint32_t>(this, ks::sel<"encodingForResourcesNamed:">(), name);
  }
  Class compiledClassWithName_superclass(KSString* name, Class superclass) {
    return ks::send<Class>(this, ks::sel<"compiledClassWithName:superclass:">(), name, superclass);
  }
  Class scriptedClassWithName_superclassName(KSString* name, KSString* superclassName) {
    return ks::send<Class>(this, ks::sel<"scriptedClassWithName:superclassName:">(), name, superclassName);
  }
  void initializeObject_fromArchive(id object, KSDictionary* archive) {
    ks::send<void>(this, ks::sel<"initializeObject:fromArchive:">(), object, archive);
  }
  void initializeObject_fromArchiveNamed(id object, KSString* name) {
    ks::send<void>(this, ks::sel<"initializeObject:fromArchiveNamed:">(), object, name);
  }
  KSString* scriptedClassNameFromClassName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"scriptedClassNameFromClassName:">(), name);
  }
  KSString* scriptPathNameFromScriptedClassName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"scriptPathNameFromScriptedClassName:">(), name);
  }
  // Empties the strings, URL, path, encoding and suffix caches.
  void clearCache() { ks::send<void>(this, ks::sel<"clearCache">()); }
};

// The delegate that resolves a settings archive's references as key paths
// from the object being initialised.
struct VLBundleUnarchiverDelegate : KSObject {
  KS_CLASS_FACE(VLBundleUnarchiverDelegate)
  id _object;

  VLBundleUnarchiverDelegate* initWithObject(id object) {
    return ks::send<VLBundleUnarchiverDelegate*>(this, ks::sel<"initWithObject:">(), object);
  }
};

extern "C" {
extern KSString* const VLFReleaseKey;         // "Velora Release"
extern KSString* const VLFReleaseString3_5;   // "Velora 3.5"
}
