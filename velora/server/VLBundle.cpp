// VLBundle's lookups, paths, URLs, strings, settings archives, template
// encodings and templates. Every locked operation holds _selfLock for its
// whole work (the lock is recursive: templates ask for the encoding, which
// asks for the archive); an exception gives the lock up on its way out.
#include "velora/server/VLBundle.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundlePrivate.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourcePaths.h"

extern "C" {
KSString* const VLFReleaseKey = ks::str<"Velora Release">();
KSString* const VLFReleaseString3_5 = ks::str<"Velora 3.5">();
}

namespace {

using ks::sel;
using ks::str;

// ---- Making and unmaking.

void initInFrame(VLBundle* self, KSString* path, KSString* baseURL) {
  // The application's bundle is made before the application knows its
  // adaptors, so a bundle made without an application locks anyway.
  VLApplication* app = ks::as<VLApplication>(VLApp);
  if (!app || app->adaptorsDispatchRequestsConcurrently()) self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
  self->_keyBuffer = KSMutableString::class_()->alloc()->initWithCapacity(128);
  self->_pathBuffer = KSMutableString::class_()->alloc()->initWithCapacity(128);
  self->_resourceFoundMarker = KSMutableString::class_()->alloc()->init();
  self->_resourceNotFoundMarker = KSMutableString::class_()->alloc()->init();
  if (!path) ks::raise(KSInvalidArgumentException, "<VLBundle>: No path was provided.");
  BOOL isDirectory = NO;
  if (!KSFileManager::class_()->defaultManager()->fileExistsAtPath_isDirectory(path, &isDirectory) || !isDirectory)
    ks::raise(KSInvalidArgumentException, "<VLBundle>: There is no directory at path '%@'.", path);
  if (!baseURL) ks::raise(KSInvalidArgumentException, "<VLBundle>: No base URL was provided.");
  if (baseURL->isRelativeURL())
    ks::raise(KSInvalidArgumentException, "<VLBundle>: Relative instead of absolute base URL was provided (%@).",
              baseURL);
  self->_path = ks::as<KSString>(path->copy());
  self->_baseURL = ks::as<KSString>(baseURL->copy());
  KSMutableDictionary** caches[] = {&self->_suffixCache,   &self->_archiveCache, &self->_missingArchiveCache,
                                    &self->_encodingCache, &self->_pathCache,    &self->_urlCache,
                                    &self->_stringsCache,  &self->_templateCache, &self->_classCache};
  for (KSMutableDictionary** cache : caches) *cache = KSMutableDictionary::class_()->alloc()->init();
}

VLBundle* initWithPathBaseURL(VLBundle* self, SEL, KSString* path, KSString* baseURL) {
  self = ks::sendSuper<VLBundle*>(&VLBundle::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KS_DURING
    initInFrame(self, path, baseURL);
  KS_HANDLER
    KSRelease(self);
    ks::raiseReason(localException->name(),
                    ks::format("<VLBundle>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  return self;
}

void dealloc(VLBundle* self, SEL _cmd) {
  id owned[] = {self->_selfLock,      self->_suffixCache,  self->_archiveCache,  self->_missingArchiveCache,
                self->_encodingCache, self->_pathCache,    self->_urlCache,      self->_stringsCache,
                self->_templateCache, self->_classCache,   self->_keyBuffer,     self->_pathBuffer,
                self->_resourceFoundMarker, self->_resourceNotFoundMarker, self->_baseURL, self->_path,
                self->_lastTemplateName,    self->_lastTemplateLanguages,  self->_lastTemplate};
  for (id object : owned) KSRelease(object);
  ks::sendSuper<void>(&VLBundle::_obrt_class, self, _cmd);
}

KSString* path(VLBundle* self, SEL) { return self->_path; }
KSString* baseURL(VLBundle* self, SEL) { return self->_baseURL; }
void lock(VLBundle* self, SEL) {
  if (self->_selfLock) self->_selfLock->lock();
}
void unlock(VLBundle* self, SEL) {
  if (self->_selfLock) self->_selfLock->unlock();
}

KSString* description(VLBundle* self, SEL) {
  auto a = [](id o) { return static_cast<const void*>(o); };
  return ks::format(
      "<%@: 0x%x path=%@ baseURL=%@ suffixCache=0x%x archiveCache=0x%x missingArchiveCache=0x%x encodingCache=0x%x "
      "pathCache=0x%x urlCache=0x%x stringsCache=0x%x templateCache=0x%x classCache=0x%x>",
      KSStringFromClass(self->isa), a(self), self->_path, self->_baseURL, a(self->_suffixCache), a(self->_archiveCache),
      a(self->_missingArchiveCache), a(self->_encodingCache), a(self->_pathCache), a(self->_urlCache),
      a(self->_stringsCache), a(self->_templateCache), a(self->_classCache));
}

// ---- Lookups.

KSString* suffixFor(VLBundle* self, KSString* name, KSString* type) {
  KSString* key = type ? ks::format("%@.%@", name ? name : str<"">(), type) : (name ? name : str<"">());
  if (KSString* cached = ks::as<KSString>(self->_suffixCache->objectForKey(key))) return cached;
  KSMutableString* suffix = KSMutableString::class_()->stringWithCapacity(64);
  KSArray* parts = (name ? name : str<"">())->componentsSeparatedByString(str<"/">());
  for (uint32_t i = 0; i < parts->count(); i++) {
    suffix->appendString(str<"/">());
    suffix->appendString(ks::as<KSString>(parts->objectAtIndex(i)));
  }
  if (type) {
    suffix->appendString(str<".">());
    suffix->appendString(type);
  }
  KSString* kept = ks::as<KSString>(suffix->copy());
  self->_suffixCache->setObject_forKey(kept, key);
  KSRelease(kept);
  return kept;
}

// The key must name a place inside the bundle directory once "." and ".."
// are applied; a name taken from a URL cannot reach beyond it.
bool staysInside(KSString* key) {
  std::string text = velora::utf8(key);
  std::optional<std::string> inside = velora::containedRelativePath(std::string_view(text).substr(1));
  return inside && !inside->empty();
}

}  // namespace

namespace velora {

bool bundleCachingEnabled() { return VLApplication::class_()->isCachingEnabled(); }

id bundleReader() { return ks::classAsObject(VLBundle::class_()); }

BundleLookup bundleLocate(VLBundle* self, KSString* name, KSString* type, KSArray* languages,
                          KSMutableDictionary* cache) {
  KSString* suffix = suffixFor(self, name, type);
  uint32_t count = languages ? languages->count() : 0;
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  for (uint32_t i = 0; i <= count; i++) {
    KSString* language = i < count ? ks::as<KSString>(languages->objectAtIndex(i)) : nil;
    self->_keyBuffer->setString(str<"">());
    if (language) {
      self->_keyBuffer->appendString(str<"/">());
      self->_keyBuffer->appendString(language);
      self->_keyBuffer->appendString(str<".lproj">());
    }
    self->_keyBuffer->appendString(suffix);
    self->_pathBuffer->setString(self->_path);
    self->_pathBuffer->appendString(self->_keyBuffer);
    id value = cache ? cache->objectForKey(self->_keyBuffer) : nil;
    if (!value) {
      value = staysInside(self->_keyBuffer) && files->fileExistsAtPath(self->_pathBuffer) ? self->_resourceFoundMarker
                                                                                          : self->_resourceNotFoundMarker;
      if (cache) {
        KSString* key = ks::as<KSString>(self->_keyBuffer->copy());
        cache->setObject_forKey(value, key);
        KSRelease(key);
      }
    }
    if (value != self->_resourceNotFoundMarker)
      return {language, self->_keyBuffer, self->_pathBuffer, value == self->_resourceFoundMarker ? nil : value};
  }
  return {nil, nil, nil, nil};
}

}  // namespace velora

namespace {

using velora::BundleLookup;
using velora::bundleLocate;

// Stores a copy of value under a copy of the lookup's key.
void remember(KSMutableDictionary* cache, KSString* key, id value) {
  KSString* copied = ks::as<KSString>(key->copy());
  cache->setObject_forKey(value, copied);
  KSRelease(copied);
}

KSString* pathForResource(VLBundle* self, SEL, KSString* name, KSString* type, KSArray* languages) {
  ks::HeldLock held(self->_selfLock);
  BundleLookup found = bundleLocate(self, name, type, languages, self->_pathCache);
  if (!found.key) return nil;
  if (found.value) return ks::as<KSString>(found.value);
  KSString* path = KSAutorelease(ks::as<KSString>(found.path->copy()));
  remember(self->_pathCache, found.key, path);
  return path;
}

KSString* urlForResource(VLBundle* self, SEL, KSString* name, KSString* type, KSArray* languages, VLRequest* request) {
  if (request && !request->_isUsingWebServer()) return nil;
  ks::HeldLock held(self->_selfLock);
  BundleLookup found = bundleLocate(self, name, type, languages, self->_urlCache);
  if (!found.key) return nil;
  if (found.value) return ks::as<KSString>(found.value);
  KSMutableString* url = KSMutableString::class_()->stringWithString(self->_baseURL);
  url->appendString(str<"/">());
  if (found.language) {
    url->appendString(found.language);
    url->appendString(str<".lproj/">());
  }
  if (name) url->appendString(name);
  if (type) {
    url->appendString(str<".">());
    url->appendString(type);
  }
  remember(self->_urlCache, found.key, url);
  return url;
}

KSString* stringForKey(VLBundle* self, SEL, KSString* key, KSString* table, KSString* value, KSArray* languages) {
  ks::HeldLock held(self->_selfLock);
  BundleLookup found = bundleLocate(self, table, str<"strings">(), languages, self->_stringsCache);
  if (!found.key) return value;
  KSDictionary* strings = ks::as<KSDictionary>(found.value);
  if (!strings) {
    strings = KSDictionary::class_()->dictionaryWithContentsOfFile(found.path);
    // A table that does not read as a dictionary raises as storing nil does.
    remember(self->_stringsCache, found.key, strings);
  }
  KSString* answer = ks::as<KSString>(strings->objectForKey(key));
  return answer ? answer : value;
}

// ---- Settings archives.

KSDictionary* readArchive(KSString* path) {
  KSDictionary* archive = nil;
  KS_DURING
    KSData* bytes = KSData::class_()->dataWithContentsOfFile(path);
    KSString* text = KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(bytes, KSNonLossyASCIIStringEncoding));
    if (!velora::bundleCachingEnabled()) KSAutorelease(path->copy())->pathWasReadBy(velora::bundleReader());
    id list = text->propertyList();
    if (!list || !ks::rootFace(list)->isKindOfClass(KSDictionary::class_()))
      ks::raise(KSGenericException, "Error reading archive file '%@'. Archive is not a dictionary", path);
    archive = ks::as<KSDictionary>(list);
  KS_HANDLER
    ks::raise(KSGenericException, "Error reading archive file '%@':\n%@", path, localException->description());
  KS_ENDHANDLER
  return archive;
}

KSDictionary* privateArchiveNamed(VLBundle* self, SEL, KSString* name) {
  BundleLookup found = bundleLocate(self, name, str<"vlo">(), nil, self->_archiveCache);
  if (!found.key) return nil;
  bool modified = !velora::bundleCachingEnabled() && found.path->hasPathBeenModifiedSinceReadBy(velora::bundleReader());
  if (found.value && !modified) return ks::as<KSDictionary>(found.value);
  KSString* key = KSAutorelease(ks::as<KSString>(found.key->copy()));
  KSDictionary* archive = KSAutorelease(ks::as<KSDictionary>(readArchive(KSAutorelease(found.path->copy()))->copy()));
  remember(self->_archiveCache, key, archive);
  return archive;
}

KSDictionary* archiveNamed(VLBundle* self, SEL, KSString* name) {
  ks::HeldLock held(self->_selfLock);
  if (name && self->_missingArchiveCache->objectForKey(name)) return nil;
  KSDictionary* archive = ks::send<KSDictionary*>(self, sel<"_archiveNamed:">(), name);
  if (!archive && name) self->_missingArchiveCache->setObject_forKey(str<"MissingArchivePlaceHolder">(), name);
  return archive;
}

// ---- Template encodings.

struct NamedEncoding {
  const char* name;
  int number;
};
constexpr NamedEncoding kEncodings[] = {
    {"KSNorvikRomanStringEncoding", 30},   {"KSASCIIStringEncoding", 1},         {"KSTarvonaStringEncoding", 2},
    {"KSJapaneseEUCStringEncoding", 3},    {"KSUTF8StringEncoding", 4},          {"KSISOLatin1StringEncoding", 5},
    {"KSSymbolStringEncoding", 6},         {"KSNonLossyASCIIStringEncoding", 7}, {"KSShiftJISStringEncoding", 8},
    {"KSISOLatin2StringEncoding", 9},      {"KSUnicodeStringEncoding", 10},      {"KSWindowsCP1251StringEncoding", 11},
    {"KSWindowsCP1252StringEncoding", 12}, {"KSWindowsCP1253StringEncoding", 13}, {"KSWindowsCP1254StringEncoding", 14},
    {"KSWindowsCP1250StringEncoding", 15}, {"KSISO2022JPStringEncoding", 21},
};

uint32_t encodingForResourcesNamed(VLBundle* self, SEL, KSString* name) {
  ks::HeldLock held(self->_selfLock);
  KSString* key = name ? name : str<"">();
  KSString* number = ks::as<KSString>(self->_encodingCache->objectForKey(key));
  if (!number) {
    KSDictionary* archive = self->archiveNamed(name);
    id entry = archive ? archive->objectForKey(str<"encoding">()) : nil;
    if (!entry) {
      number = ks::format("%d", static_cast<int>(_KSDefaultCStringEncoding()));
    } else {
      KSString* text = ks::send<KSString*>(entry, sel<"description">());
      for (const NamedEncoding& known : kEncodings)
        if (!number && text->isEqualToString(KSString::class_()->stringWithCString(known.name)))
          number = ks::format("%d", known.number);
      if (!number) {
        if (text->intValue() == 0)
          ks::raise(KSGenericException, "%@: Unknown encoding '%@'.", self->description(), text);
        number = text;
      }
    }
    self->_encodingCache->setObject_forKey(number, key);
  }
  return static_cast<uint32_t>(number->intValue());
}

// ---- Templates.

KSString* readText(KSString* path, uint32_t encoding, const char* failure) {
  KSString* text = nil;
  KS_DURING
    if (encoding) {
      KSData* bytes = KSData::class_()->dataWithContentsOfFile(path);
      text = KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(bytes, encoding));
    } else {
      text = KSString::class_()->stringWithContentsOfFile(path);
    }
    if (!text) ks::raise(KSGenericException, "%s", "the file cannot be read");
  KS_HANDLER
    ks::raise(KSGenericException, failure, path, localException->description());
  KS_ENDHANDLER
  return text;
}

bool sameName(KSString* a, KSString* b) { return a == b || (a && b && a->isEqualToString(b)); }

bool sameLanguages(KSArray* a, KSArray* b) {
  uint32_t n = a ? a->count() : 0;
  if ((b ? b->count() : 0) != n) return false;
  for (uint32_t i = 0; i < n; i++)
    if (!sameName(ks::as<KSString>(a->objectAtIndex(i)), ks::as<KSString>(b->objectAtIndex(i)))) return false;
  return true;
}

void forgetLastTemplate(VLBundle* self) {
  KSRelease(self->_lastTemplateName);
  KSRelease(self->_lastTemplateLanguages);
  KSRelease(self->_lastTemplate);
  self->_lastTemplateName = nil;
  self->_lastTemplateLanguages = nil;
  self->_lastTemplate = nil;
}

// With caching on, a template in the cache is never replaced nor dropped,
// and the places looked at before it hold their "not found" marks for
// good, so the same name and languages find the same template again.
void keepLastTemplate(VLBundle* self, KSString* name, KSArray* languages, id found) {
  KSString* kept = name ? ks::as<KSString>(name->copy()) : nil;
  KSArray* keptLanguages = languages ? KSArray::class_()->alloc()->initWithArray(languages) : nil;
  KSRetain(found);
  forgetLastTemplate(self);
  self->_lastTemplateName = kept;
  self->_lastTemplateLanguages = keptLanguages;
  self->_lastTemplate = found;
}

id privateTemplateNamed(VLBundle* self, SEL, KSString* name, KSArray* languages) {
  bool caching = velora::bundleCachingEnabled();
  if (caching && self->_lastTemplate && sameName(name, self->_lastTemplateName) &&
      sameLanguages(languages, self->_lastTemplateLanguages))
    return self->_lastTemplate;
  BundleLookup found = bundleLocate(self, name, str<"html">(), languages, self->_templateCache);
  if (!found.key) return nil;
  if (found.value && caching) {
    keepLastTemplate(self, name, languages, found.value);
    return found.value;
  }
  // A template is read, or one read with caching off may be read again.
  forgetLastTemplate(self);
  KSString* key = KSAutorelease(ks::as<KSString>(found.key->copy()));
  KSString* htmlPath = KSAutorelease(ks::as<KSString>(found.path->copy()));
  id cached = found.value;
  // The declarations only beside the HTML file: its language or neutral place.
  KSArray* declarationLanguages = found.language ? KSArray::class_()->arrayWithObject(found.language) : nil;
  BundleLookup declarations = bundleLocate(self, name, str<"vld">(), declarationLanguages, nil);
  if (declarations.key && found.language && !declarations.language) declarations = {nil, nil, nil, nil};
  KSString* declarationsPath = declarations.key ? KSAutorelease(ks::as<KSString>(declarations.path->copy())) : nil;
  if (cached && !caching && !htmlPath->hasPathBeenModifiedSinceReadBy(velora::bundleReader()) &&
      (!declarationsPath || !declarationsPath->hasPathBeenModifiedSinceReadBy(velora::bundleReader())))
    return cached;
  uint32_t encoding = self->encodingForResourcesNamed(name);
  KSString* html = readText(htmlPath, encoding, "Errors reading HTML file '%@':\n%@");
  KSString* declarationText =
      declarationsPath ? readText(declarationsPath, 0, "Errors reading declaration file '%@':\n%@") : nil;
  if (!caching) {
    htmlPath->pathWasReadBy(velora::bundleReader());
    if (declarationsPath) declarationsPath->pathWasReadBy(velora::bundleReader());
  }
  id parsed = nil;
  KS_DURING
    Class parser = velora::classNamed("VLTemplateParser");
    if (!parser) ks::raise(KSGenericException, "%s", "No template parser is loaded.");
    parsed = ks::send<id>(parser, sel<"templateWithHTMLString:declarationString:languages:">(), html, declarationText,
                          languages);
  KS_HANDLER
    ks::raise(KSGenericException, "Errors parsing template from HTML file '%@', declarations file: '%@':\n%@", htmlPath,
              declarationsPath, localException->description());
  KS_ENDHANDLER
  if (parsed) remember(self->_templateCache, key, parsed);
  return parsed;
}

id templateNamed(VLBundle* self, SEL, KSString* name, KSArray* languages) {
  ks::HeldLock held(self->_selfLock);
  return ks::send<id>(self, sel<"_templateNamed:languages:">(), name, languages);
}

void clearCache(VLBundle* self, SEL) {
  ks::HeldLock held(self->_selfLock);
  for (KSMutableDictionary* cache :
       {self->_stringsCache, self->_urlCache, self->_pathCache, self->_encodingCache, self->_suffixCache})
    cache->removeAllObjects();
}

void loadCache(VLBundle*, SEL) {}

}  // namespace

KS_CLASS_DEFINITION(VLBundle, KSObject);
KS_REGISTER_CLASS(VLBundle,
                  {ks::method<initWithPathBaseURL>("initWithPath:baseURL:"), ks::method<dealloc>("dealloc"),
                   ks::method<path>("path"), ks::method<baseURL>("baseURL"), ks::method<lock>("lock"),
                   ks::method<unlock>("unlock"), ks::method<description>("description"),
                   ks::method<pathForResource>("pathForResourceNamed:ofType:languages:"),
                   ks::method<urlForResource>("urlForResourceNamed:ofType:languages:request:"),
                   ks::method<stringForKey>("stringForKey:inTableNamed:withDefaultValue:languages:"),
                   ks::method<privateArchiveNamed>("_archiveNamed:"), ks::method<archiveNamed>("archiveNamed:"),
                   ks::method<encodingForResourcesNamed>("encodingForResourcesNamed:"),
                   ks::method<privateTemplateNamed>("_templateNamed:languages:"),
                   ks::method<templateNamed>("templateNamed:languages:"), ks::method<clearCache>("clearCache"),
                   ks::method<loadCache>("loadCache")},
                  {}, {});
