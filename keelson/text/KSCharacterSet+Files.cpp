// Character sets read from files: a ".bitmap" file is a bitmap (a short
// file holds members only within its bytes), a ".dict" file a text
// property list of singles and ranges, and "SystemCharacterSetAux.dict" a
// dictionary from set names to such lists or to lists of characters.
// Whatever a file claims, nothing is written outside the 8192-byte bitmap:
// counts are bounded by the arrays, codes above U+FFFF and reversed ranges
// are ignored.
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterResources.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSSetStruct.h"

namespace {

bool isKind(id value, Class cls) { return value && ks::send<BOOL>(value, ks::sel<"isKindOfClass:">(), cls); }

KSArray* arrayFor(KSDictionary* dict, KSString* key) {
  id value = dict->objectForKey(key);
  return isKind(value, KSArray::class_()) ? static_cast<KSArray*>(value) : nullptr;
}

uint32_t numberFor(KSDictionary* dict, KSString* key) {
  id value = dict->objectForKey(key);
  return isKind(value, KSString::class_()) ? KSParseIntegerFromString(static_cast<KSString*>(value)) : 0;
}

uint32_t codeAt(KSArray* array, uint32_t i) {
  id value = array->objectAtIndex(i);
  return isKind(value, KSString::class_()) ? KSParseIntegerFromString(static_cast<KSString*>(value)) : 0x10000;
}

// The property list of a text file, nil when it cannot be read or parsed.
id propertyListOfFile(KSString* path) {
  KSString* text = path ? KSString::class_()->stringWithContentsOfFile(path) : nullptr;
  id plist = nil;
  if (text) {
    KS_DURING
      plist = text->propertyList();
    KS_HANDLER
    KS_ENDHANDLER
  }
  return plist;
}

using Set = KSConcreteMutableCharacterSet;

// ".bitmap": the bytes copied into a zeroed bitmap; ".dict": the compact
// struct; anything else, or an unreadable file, leaves the empty set of
// init.
id initWithContentsOfFile(Set* self, SEL, KSString* path) {
  if (path && path->hasSuffix(ks::str<".bitmap">())) {
    if (KSData* data = KSData::class_()->dataWithContentsOfFile(path)) return self->initWithBitmapRepresentation(data);
  } else if (path && path->hasSuffix(ks::str<".dict">())) {
    if (id plist = propertyListOfFile(path)) return self->_initWithSet(KSMakeSetFromDictionary(plist));
  }
  return ks::send<id>(self, ks::sel<"init">());
}

}  // namespace

namespace ks::charset {

void fillFromDictionary(uint8_t* bits, id plist) {
  if (!isKind(plist, KSDictionary::class_())) return;
  auto* dict = static_cast<KSDictionary*>(plist);
  KSArray* singles = arrayFor(dict, ks::str<"singles">());
  KSArray* ranges = arrayFor(dict, ks::str<"ranges">());
  uint32_t nsingles = numberFor(dict, ks::str<"nsingles">()), nranges = numberFor(dict, ks::str<"nranges">());
  if (singles && nsingles > singles->count()) nsingles = singles->count();
  if (ranges && nranges > ranges->count() / 2) nranges = ranges->count() / 2;
  for (uint32_t i = 0; singles && i < nsingles; i++)
    if (uint32_t c = codeAt(singles, i); c <= 0xFFFF) setBit(bits, c);
  for (uint32_t i = 0; ranges && i < nranges; i++) {
    uint32_t first = codeAt(ranges, 2 * i), last = codeAt(ranges, 2 * i + 1);
    if (first > last || last > 0xFFFF) continue;
    for (uint32_t c = first; c <= last; c++) setBit(bits, c);
  }
}

KSDictionary* readAuxiliarySets() {
  std::string path = characterResourcePath("SystemCharacterSetAux.dict");
  if (path.empty()) return nullptr;
  id plist = propertyListOfFile(KSString::class_()->stringWithUTF8String(path.c_str()));
  return isKind(plist, KSDictionary::class_()) ? static_cast<KSDictionary*>(plist) : nullptr;
}

KSCharacterSet* newSetFromAuxEntry(id entry) {
  if (isKind(entry, KSDictionary::class_()))
    if (KSArray* characters = arrayFor(static_cast<KSDictionary*>(entry), ks::str<"characters">()))
      return KSRetain(ks::send<KSCharacterSet*>(KSImmutableStringCharacterSet::class_(),
                                                ks::sel<"_immutableStringCharacterSetWithArray:">(), characters));
  return newConcreteSetWithStruct(KSMakeSetFromDictionary(entry), false);
}

KSCharacterSet* setWithContentsOfFile(KSString* path) {
  KSCharacterSet* set = nullptr;
  if (path && path->hasSuffix(ks::str<".builtin">())) {
    KSDictionary* sets = readAuxiliarySets();
    id entry = sets ? sets->objectForKey(path->substringToIndex(path->length() - 8)) : nil;
    if (!entry) return nullptr;
    set = newSetFromAuxEntry(entry);
  } else {
    set = static_cast<Set*>(KSAllocateObject(Set::class_(), 0, nullptr))->initWithContentsOfFile(path);
  }
  set->makeImmutable();
  return KSAutorelease(set);
}

}  // namespace ks::charset

KSSetStruct* KSMakeSetFromDictionary(id plist) {
  uint8_t* bits = static_cast<uint8_t*>(KSZoneCalloc(nullptr, 1, KSCharacterSetBitmapSize));
  ks::charset::fillFromDictionary(bits, plist);
  KSSetStruct* set = KSMakeSetStructFromBitmap(bits);
  KSZoneFree(nullptr, bits);
  return set;
}

KS_REGISTER_CATEGORY(KSConcreteMutableCharacterSet, Files,
                     {
                         ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                     });
