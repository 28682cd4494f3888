// Named character sets: loaded from the resource directory "CharacterSets"
// (a ".bitmap" or ".dict" file named after the set, else an entry of
// "SystemCharacterSetAux.dict") and kept in a cache for the life of the
// process, one set per name. A cached set is immutable and never changes
// form once cached, so threads may read it freely; the cache itself
// changes only under the character-set lock (which exists once the
// process is multithreaded). Files are read outside the lock, so loading
// may itself ask for named sets; when two threads load the same name, the
// first set cached wins.
#include <atomic>
#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/text/KSCharacterResources.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

using ks::sel;
using Set = KSConcreteMutableCharacterSet;

class CharacterSetLock {
 public:
  CharacterSetLock() : lock_(_KSCharacterSetLock) {
    if (lock_) ks::send<void>(lock_, sel<"lock">());
  }
  ~CharacterSetLock() {
    if (lock_) ks::send<void>(lock_, sel<"unlock">());
  }
  CharacterSetLock(const CharacterSetLock&) = delete;
  CharacterSetLock& operator=(const CharacterSetLock&) = delete;

 private:
  id lock_;
};

KSMutableDictionary* namedCharacterSets;  // under the lock
std::atomic<bool> warnedAboutLoading{false};

void warnAboutLoading() {
  if (!warnedAboutLoading.exchange(true))
    KSLog(ks::str<"Unable to load extended character set(s); using builtin.\n">());
}

// A name that would reach outside the directory names no set.
bool isPlainName(KSString* name) {
  if (!name || name->length() == 0) return false;
  for (uint32_t i = 0, n = name->length(); i < n; i++)
    if (unichar c = name->characterAtIndex(i); c == '/' || c == 0) return false;
  return true;
}

// A new immutable concrete set (retained) for the name, or nil when neither
// a file nor the auxiliary dictionary can be read.
id findDictOrBitmapSetNamed(Class, SEL, KSString* name) {
  if (!isPlainName(name)) return nil;
  std::string base = name->UTF8String();
  for (const char* extension : {".bitmap", ".dict"}) {
    std::string path = ks::charset::characterResourcePath((base + extension).c_str());
    if (path.empty() || !_KSFileAccessibleForMode(path.c_str(), 4)) continue;
    auto* set = static_cast<Set*>(KSAllocateObject(Set::class_(), 0, nullptr));
    return set->initWithContentsOfFile(KSString::class_()->stringWithUTF8String(path.c_str()));
  }
  KSDictionary* sets = ks::charset::readAuxiliarySets();
  if (!sets) {
    warnAboutLoading();
    return nil;
  }
  id entry = sets->objectForKey(name);
  if (!entry) warnAboutLoading();
  KSCharacterSet* set = ks::charset::newSetFromAuxEntry(entry);
  if (set->isa != Set::class_()) {
    // A list of characters: named sets are always concrete.
    KSCharacterSet* concrete = set->mutableCopy();
    KSRelease(set);
    concrete->makeImmutable();
    set = concrete;
  }
  return set;
}

KSCharacterSet* cached(KSString* name) {
  CharacterSetLock hold;
  return namedCharacterSets ? static_cast<KSCharacterSet*>(namedCharacterSets->objectForKey(name)) : nullptr;
}

// The cached set of the name, loading (and compacting, when asked) a new
// one before it is shared.
KSCharacterSet* namedSet(Class self, KSString* name, bool compact) {
  if (!name) return nullptr;
  if (KSCharacterSet* set = cached(name)) return set;
  auto* loaded = ks::send<Set*>(self, sel<"_findDictOrBitmapSetNamed:">(), name);
  if (!loaded) return nullptr;
  if (compact) loaded->makeCharacterSetCompact();
  loaded->makeImmutable();
  CharacterSetLock hold;
  if (!namedCharacterSets)
    namedCharacterSets = KSMutableDictionary::class_()->allocWithZone(nullptr)->initWithCapacity(16);
  auto* set = static_cast<KSCharacterSet*>(namedCharacterSets->objectForKey(name));
  if (!set) {
    namedCharacterSets->setObject_forKey(loaded, name);
    set = loaded;
  }
  KSRelease(loaded);
  return set;
}

id characterSetWithName(Class self, SEL, KSString* name) { return namedSet(self, name, false); }

id readAndRetainFileNamed(Class self, SEL, KSString* name, BOOL compact) {
  return KSRetain(namedSet(self, name, compact));
}

}  // namespace

KS_REGISTER_CATEGORY(KSConcreteMutableCharacterSet, Names, {},
                     {
                         ks::method<characterSetWithName>("characterSetWithName:"),
                         ks::method<readAndRetainFileNamed>("_readAndRetainFileNamed:makeCompact:"),
                         ks::method<findDictOrBitmapSetNamed>("_findDictOrBitmapSetNamed:"),
                     });
