// VLResourceManager: the application's answers about a named resource of
// the application (framework nil) or of a framework, for an ordered list of
// languages: its absolute path, its URL and a localized string from one of
// its strings tables. The deployed and project bundles find the files; the
// manager joins their relative paths to bundle paths and URLs and caches
// every answer for the life of the process. It also holds the data cache
// the resource request handler serves ("vldata"), the Java class
// directories and the MIME map of the framework's resource "MIME.plist".
// The data cache holds at most velora::kDataCacheCapacity records, the
// least recently stored or served going first, and lets a temporary
// record go once it has waited velora::kTemporaryDataMaxAge seconds
// unfetched.
//
//   VLResourceManager* rm = app->resourceManager();
//   KSString* url = rm->urlForResourceNamed_inFramework_languages_request(
//       ks::str<"logo.gif">(), nil, languages, request);   // never nil
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSMutableDictionary;
struct KSRecursiveLock;
struct VLBundle;
struct VLMultiKeyDictionary;
struct VLRequest;
struct VLURLValuedElementData;
namespace velora {
class DataCacheOrder;
}

struct VLResourceManager : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The application's component bundle (its directory and base URL).
    VLBundle* _applicationVLBundle() { return ks::send<VLBundle*>(this, ks::sel<"_applicationVLBundle">()); }
  };
  KS_CLASS_FACE(VLResourceManager)

  KSMutableDictionary* _frameworkProjectBundles;
  KSMutableDictionary* _appURLs;
  VLMultiKeyDictionary* _frameworkURLs;
  KSMutableDictionary* _appPaths;
  VLMultiKeyDictionary* _frameworkPaths;
  KSMutableDictionary* _urlValuedElementsData;
  velora::DataCacheOrder* _dataCacheOrder;  // of the records in _urlValuedElementsData
  KSArray* _frameworkClassPaths;
  KSRecursiveLock* _selfLock;  // only while the adaptors dispatch concurrently
  BOOL _applicationRequiresJavaVirtualMachine;

  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }

  KSString* pathForResourceNamed_inFramework_languages(KSString* name, KSString* framework, KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"pathForResourceNamed:inFramework:languages:">(), name, framework,
                               languages);
  }
  KSString* pathForResourceNamed_inFramework_language(KSString* name, KSString* framework, KSString* language) {
    return ks::send<KSString*>(this, ks::sel<"pathForResourceNamed:inFramework:language:">(), name, framework,
                               language);
  }
  // The web-server URL for a nil request or one through the web server,
  // else a "vldata" URL of this application; an error URL for a miss.
  KSString* urlForResourceNamed_inFramework_languages_request(KSString* name, KSString* framework, KSArray* languages,
                                                             VLRequest* request) {
    return ks::send<KSString*>(this, ks::sel<"urlForResourceNamed:inFramework:languages:request:">(), name,
                               framework, languages, request);
  }
  // A nil table is "Localizable"; the default when no table holds the key.
  KSString* stringForKey_inTableNamed_withDefaultValue_inFramework_languages(KSString* key, KSString* table,
                                                                           KSString* value, KSString* framework,
                                                                           KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"stringForKey:inTableNamed:withDefaultValue:inFramework:languages:">(),
                               key, table, value, framework, languages);
  }

  // ---- The data cache.
  void setData_forKey_mimeType_session(KSData* data, KSString* key, KSString* type, id session) {
    ks::send<void>(this, ks::sel<"setData:forKey:mimeType:session:">(), data, key, type, session);
  }
  void removeDataForKey_session(KSString* key, id session) {
    ks::send<void>(this, ks::sel<"removeDataForKey:session:">(), key, session);
  }
  void flushDataCache() { ks::send<void>(this, ks::sel<"flushDataCache">()); }
  void _cacheData(VLURLValuedElementData* data) { ks::send<void>(this, ks::sel<"_cacheData:">(), data); }
  VLURLValuedElementData* _cachedDataForKey(KSString* key) {
    return ks::send<VLURLValuedElementData*>(this, ks::sel<"_cachedDataForKey:">(), key);
  }
  void _removeDataForKey(KSString* key) { ks::send<void>(this, ks::sel<"_removeDataForKey:">(), key); }

  // "text/plain" without an extension or for one the map lacks.
  KSString* _contentTypeForResourcePath(KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"_contentTypeForResourcePath:">(), path);
  }
  // The class file under the first class directory that holds it, else the
  // candidate under the last one; nil without class directories.
  KSString* _absolutePathForJavaClassPath(KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"_absolutePathForJavaClassPath:">(), path);
  }
  KSArray* _frameworkClassPaths_() { return ks::send<KSArray*>(this, ks::sel<"_frameworkClassPaths">()); }
  BOOL _doesRequireJavaVirtualMachine() { return ks::send<BOOL>(this, ks::sel<"_doesRequireJavaVirtualMachine">()); }
  KSArray* _allFrameworkProjectBundles() { return ks::send<KSArray*>(this, ks::sel<"_allFrameworkProjectBundles">()); }
  id _appProjectBundle() { return ks::send<id>(this, ks::sel<"_appProjectBundle">()); }
};

struct KSBundle;
struct VLCaseInsensitiveDictionary;

namespace velora {
// The MIME map of the bundle's resource "MIME.plist", autoreleased; raises
// when the bundle has none or it is not a dictionary.
VLCaseInsensitiveDictionary* contentTypesOfBundle(KSBundle* bundle);

// The data cache's bounds: records held, and seconds a temporary record
// waits for its one fetch.
inline constexpr uint32_t kDataCacheCapacity = 512;
inline constexpr double kTemporaryDataMaxAge = 300;
// Seconds since the reference date by which records age.
double dataCacheClock();
// Replaces that clock (nullptr: the system's time again).
void setDataCacheClock(double (*clock)());

// The resolved path (symbolic links followed) of the file path names when
// it lies under a directory the manager searches: the application's
// bundle and project, and those of the frameworks; nullopt otherwise. A
// data record without data is served from such a file only.
std::optional<std::string> searchedResourcePath(VLResourceManager* manager, KSString* path);
}  // namespace velora

extern "C" {
// Loads the frameworks named (by directory, DYLD_FRAMEWORK_PATH, then the
// projects of the search path) and makes an instance of each principal class.
void _VLDynamicLoadFrameworks(KSArray* names);
}
