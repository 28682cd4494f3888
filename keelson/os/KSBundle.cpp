// KSBundle: one object per resolved directory path, its information
// dictionary and its reference count. The path table holds every bundle it
// has under its resolved path for the life of the process, so a bundle in
// it is never freed; the table and the loaded lists change only under
// _KSBundleDataLock.
#include "keelson/os/KSBundle.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/text/KSConstantString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSBundleDidLoadNotification);
KS_DEFINE_CONSTANT_STRING(KSLoadedClasses);
KS_DEFINE_CONSTANT_STRING(KSBundleInitialPath);
KS_DEFINE_CONSTANT_STRING(KSBundleResolvedPath);
KS_DEFINE_CONSTANT_STRING(KSBundleResourcePath);
KS_DEFINE_CONSTANT_STRING(KSBundleLanguagesList);
KS_DEFINE_CONSTANT_STRING(KSBundleExecutablePath);
KS_DEFINE_CONSTANT_STRING(KSBundleStringTableTable);
KS_DEFINE_CONSTANT_STRING(KSBundleDefaultsDictionary);
KS_DEFINE_CONSTANT_STRING(KSBundleResources);

KSMutableDictionary* _KSResolvedPathToBundleDict = nullptr;
KSMutableArray* _KSLoadedBundles = nullptr;
KSMutableArray* _KSLoadedFrameworks = nullptr;
}

namespace {

using ks::sel;
using ks::str;
namespace b = ks::bundle;

uint32_t loadFlags(KSBundle* self) { return __atomic_load_n(&self->_flags, __ATOMIC_ACQUIRE); }
void storeFlags(KSBundle* self, uint32_t value) { __atomic_store_n(&self->_flags, value, __ATOMIC_RELEASE); }

// ---- Reference counting: extra references inline up to 127, then bit 7
// says the rest are in the shared extra-count table.

id retain(KSBundle* self, SEL) {
  {
    ks::HeldLock guard(_KSGlobalRetainLock);
    uint32_t word = loadFlags(self);
    if ((word & b::inlineCountMask) < b::inlineCountMask) {
      word++;
    } else {
      word |= b::extraCountBit;
      KSIncrementExtraRefCount(self);
    }
    storeFlags(self, word);
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(KSBundle* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  bool last = false;
  {
    ks::HeldLock guard(_KSGlobalRetainLock);
    uint32_t word = loadFlags(self);
    if (word & b::extraCountBit) {
      // The table's references go first; when it has none left the inline
      // count takes over again.
      if (KSDecrementExtraRefCountWasZero(self)) word = (word & ~b::extraCountBit) - 1;
    } else if (word & b::inlineCountMask) {
      word--;
    } else {
      last = true;
    }
    storeFlags(self, word);
  }
  if (!last) return;
  uint32_t kind = b::kind(self);
  if (kind == b::mainBundleKind || kind == b::staticFrameworkKind) return;
  self->dealloc();
}

uint32_t retainCount(KSBundle* self, SEL) {
  ks::HeldLock guard(_KSGlobalRetainLock);
  uint32_t word = loadFlags(self);
  uint32_t count = 1 + (word & b::inlineCountMask);
  if (word & b::extraCountBit) count += KSExtraRefCount(self);
  return count;
}

void dealloc(KSBundle* self, SEL cmd) {
  uint32_t kind = b::kind(self);
  if (kind == b::mainBundleKind || kind == b::staticFrameworkKind) return;
  if (b::hasFlag(self, b::infoRead) && b::hasFlag(self, b::codeLoaded)) self->unload();
  {
    ks::HeldLock guard(_KSBundleDataLock);
    // Only this very object leaves the tables: a receiver freed because
    // another bundle answered for its path must not take that one out.
    if (self->_infoDictionary && _KSResolvedPathToBundleDict) {
      id key = self->_infoDictionary->objectForKey(KSBundleResolvedPath);
      if (key && _KSResolvedPathToBundleDict->objectForKey(ks::as<KSString>(key)) == self)
        _KSResolvedPathToBundleDict->removeObjectForKey(ks::as<KSString>(key));
    }
    KSMutableArray* list = kind == b::loadedFrameworkKind ? _KSLoadedFrameworks : _KSLoadedBundles;
    if (list) list->removeObjectIdenticalTo(self);
  }
  KSRelease(self->_infoDictionary);
  KSRelease(self->_tmp1);
  KSRelease(self->_tmp2);
  self->_infoDictionary = nullptr;
  ks::sendSuper<void>(&KSBundle::_obrt_class, self, cmd);
}

// ---- One bundle per path.

void makeTables() {
  if (_KSResolvedPathToBundleDict) return;
  _KSResolvedPathToBundleDict = KSMutableDictionary::class_()->alloc()->initWithCapacity(16);
  _KSLoadedBundles = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  _KSLoadedFrameworks = KSMutableArray::class_()->alloc()->initWithCapacity(4);
}

KSBundle* retainedFromTable(KSString* path, KSBundle* allocated) {
  auto* found = ks::as<KSBundle>(_KSResolvedPathToBundleDict->objectForKey(path));
  if (!found) return nullptr;
  if (allocated && allocated != found) allocated->dealloc();
  return found->retain();
}

id initWithPath(KSBundle* self, SEL, KSString* path) {
  return _KSLookupOrCreateBundle(path, YES, YES, self, self->isa, nullptr);
}

id bundleWithPath(Class cls, SEL, KSString* path) {
  return KSAutorelease(ks::asClass<KSBundle>(cls)->alloc()->initWithPath(path));
}

// ---- The information dictionary.

KSMutableDictionary* readInfoFile(KSString* resources) {
  KSString* platform = ks::as<KSString>(KSProcessInfo::class_()->processInfo()->platformOSDictionary()->objectForKey(
      KSProcessInfo::class_()->processInfo()->operatingSystemName()));
  KSString* names[] = {platform ? ks::format("Info-%@.plist", platform) : nullptr, str<"Info.plist">()};
  for (KSString* name : names) {
    if (!name) continue;
    KSMutableDictionary* read =
        KSMutableDictionary::class_()->dictionaryWithContentsOfFile(resources->stringByAppendingPathComponent(name));
    if (read) return read->retain();
  }
  return KSMutableDictionary::class_()->alloc()->initWithCapacity(16);
}

KSDictionary* infoDictionary(KSBundle* self, SEL) { return b::info(self); }

KSString* bundlePath(KSBundle* self, SEL) { return ks::as<KSString>(b::info(self)->objectForKey(KSBundleInitialPath)); }

KSString* resourcePath(KSBundle* self, SEL) {
  KSMutableDictionary* info = b::info(self);
  return ks::as<KSString>(
      info->objectForKey(b::hasFlag(self, b::hasResourcesDirectory) ? KSBundleResourcePath : KSBundleResolvedPath));
}

KSArray* bundleLanguages(KSBundle* self, SEL) {
  return ks::as<KSArray>(b::info(self)->objectForKey(KSBundleLanguagesList));
}

void invalidateResourceCache(KSBundle* self, SEL) {
  KSMutableDictionary* info = b::info(self);
  info->removeObjectForKey(KSBundleResources);
  info->removeObjectForKey(KSBundleStringTableTable);
}

KSString* description(KSBundle* self, SEL) {
  return ks::format("%@ <%@> (%sloaded)", ks::classAsObject(self->isa), self->bundlePath(),
                    b::hasFlag(self, b::codeLoaded) ? "" : "not yet ");
}

KSString* classDebugDescription(Class cls, SEL) {
  return ks::asClass<KSBundle>(cls)->loadedBundles()->description();
}

void setSystemLanguages(Class, SEL, KSArray*) {}

}  // namespace

namespace ks::bundle {

uint32_t flags(KSBundle* bundle) { return loadFlags(bundle); }

void changeFlags(KSBundle* bundle, uint32_t set, uint32_t clear) {
  ks::HeldLock guard(_KSGlobalRetainLock);
  uint32_t keep = b::inlineCountMask | b::extraCountBit;
  uint32_t word = loadFlags(bundle);
  storeFlags(bundle, (word & (keep | ~clear)) | (set & ~keep));
}

// Read once, under the bundle lock, and published before bit 21 is set, so
// a thread that sees the bit sees the dictionary.
KSMutableDictionary* info(KSBundle* self) {
  if (hasFlag(self, infoRead)) return self->_infoDictionary;
  ks::HeldLock guard(_KSBundleDataLock);
  if (hasFlag(self, infoRead)) return self->_infoDictionary;
  ks::AutoreleasePool pool;
  KSString* resolved = self->_tmp2;
  KSString* resources = resolved->stringByAppendingPathComponent(str<"Resources">());
  bool hasResources = isReadableDirectory(resources);
  KSMutableDictionary* info = hasResources ? readInfoFile(resources)
                                           : KSMutableDictionary::class_()->alloc()->initWithCapacity(16);
  if (!info->objectForKey(KSBundleInitialPath))
    info->setObject_forKey(self->_tmp1->stringByStandardizingPath(), KSBundleInitialPath);
  if (!info->objectForKey(KSBundleResolvedPath)) info->setObject_forKey(resolved, KSBundleResolvedPath);
  if (!info->objectForKey(KSBundleResourcePath)) {
    KSString* linked = hasResources ? resolvedPath(resources) : nullptr;
    info->setObject_forKey(linked ? linked : resources, KSBundleResourcePath);
  }
  if (hasResources) changeFlags(self, hasResourcesDirectory, 0);
  if (!info->objectForKey(KSBundleLanguagesList)) {
    KSArray* languages = KSFileManager::class_()->defaultManager()->directoryContentsAtPath_matchingExtension_options_keepExtension(
        resources, str<"lproj">(), 0, NO);
    info->setObject_forKey(languages ? languages : KSArray::class_()->array(), KSBundleLanguagesList);
  }
  __atomic_store_n(&self->_infoDictionary, info, __ATOMIC_RELEASE);
  changeFlags(self, infoRead, 0);
  KSRelease(self->_tmp1);
  KSRelease(self->_tmp2);
  self->_tmp1 = self->_tmp2 = nullptr;
  return info;
}

bool shortFileSystemForm(KSString* path, std::string* out) {
  return ks::files::fileSystemForm(path, out) && out->size() < PATH_MAX;
}

KSString* resolvedPath(KSString* path) {
  std::string fs;
  if (!shortFileSystemForm(path, &fs)) return nullptr;
  char resolved[PATH_MAX];
  if (!realpath(fs.c_str(), resolved) || !resolved[0]) return nullptr;
  return ks::files::stringWithFileSystemForm(resolved, strlen(resolved));
}

bool isReadableDirectory(KSString* path) {
  std::string fs;
  if (!shortFileSystemForm(path, &fs)) return false;
  struct stat info;
  return stat(fs.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && _KSFileAccessibleForMode(fs.c_str(), 4);
}

}  // namespace ks::bundle

extern "C" {

KSBundle* _KSLookupOrCreateBundle(KSString* path, BOOL enter, BOOL registered, KSBundle* allocated, Class cls,
                                  KSZone* zone) {
  ks::HeldLock guard(_KSBundleDataLock);
  makeTables();
  if (!path) {
    if (allocated) allocated->dealloc();
    return nullptr;
  }
  if (KSBundle* found = retainedFromTable(path, allocated)) return found;
  KSString* resolved = b::resolvedPath(path);
  if (!resolved || resolved->length() == 0) {
    if (allocated) allocated->dealloc();
    return nullptr;
  }
  if (KSBundle* found = retainedFromTable(resolved, allocated)) return found;
  if (!b::isReadableDirectory(resolved)) {
    if (allocated) allocated->dealloc();
    return nullptr;
  }
  KSBundle* bundle = allocated ? allocated : ks::asClass<KSBundle>(cls)->allocWithZone(zone);
  bool framework = resolved->pathExtension()->caseInsensitiveCompare(str<"framework">()) == KSOrderedSame;
  b::setKind(bundle, framework ? b::loadedFrameworkKind : b::plainBundleKind);
  bundle->_tmp1 = path->copy();
  bundle->_tmp2 = resolved->copy();
  if (registered) (framework ? _KSLoadedFrameworks : _KSLoadedBundles)->addObject(bundle);
  if (enter) _KSResolvedPathToBundleDict->setObject_forKey(bundle, resolved);
  return bundle;
}

}  // extern "C"

KS_CLASS_DEFINITION(KSBundle, KSObject);
KS_REGISTER_CLASS(KSBundle,
                  {
                      ks::method<initWithPath>("initWithPath:"),
                      ks::method<infoDictionary>("infoDictionary"),
                      ks::method<bundlePath>("bundlePath"),
                      ks::method<resourcePath>("resourcePath"),
                      ks::method<bundleLanguages>("bundleLanguages"),
                      ks::method<invalidateResourceCache>("invalidateResourceCache"),
                      ks::method<description>("description"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {
                      ks::method<bundleWithPath>("bundleWithPath:"),
                      ks::method<classDebugDescription>("debugDescription"),
                      ks::method<setSystemLanguages>("setSystemLanguages:"),
                  },
                  {
                      ks::ivar<&KSBundle::_flags>("_flags"),
                      ks::ivar<&KSBundle::_infoDictionary>("_infoDictionary"),
                      ks::ivar<&KSBundle::_reserved5>("_reserved5"),
                      ks::ivar<&KSBundle::_principalClass>("_principalClass"),
                      ks::ivar<&KSBundle::_tmp1>("_tmp1"),
                      ks::ivar<&KSBundle::_tmp2>("_tmp2"),
                      ks::ivar<&KSBundle::_reserved1>("_reserved1"),
                      ks::ivar<&KSBundle::_reserved0>("_reserved0"),
                  });
