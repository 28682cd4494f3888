// Character sets read from files: a ".bitmap" file is a bitmap (a short
// file holds members only within its bytes), a ".dict" file a text
// property list of singles and ranges. Whatever a file claims, nothing is
// written outside the 8192-byte bitmap: counts are bounded by the arrays,
// codes above U+FFFF and reversed ranges are ignored.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSConstantString.h"

namespace {

KSArray* arrayFor(KSDictionary* dict, KSString* key) {
  id value = dict->objectForKey(key);
  return value && ks::send<BOOL>(value, ks::sel<"isKindOfClass:">(), KSArray::class_()) ? static_cast<KSArray*>(value)
                                                                                       : nullptr;
}

uint32_t numberFor(KSDictionary* dict, KSString* key) {
  id value = dict->objectForKey(key);
  bool isString = value && ks::send<BOOL>(value, ks::sel<"isKindOfClass:">(), KSString::class_());
  return isString ? KSParseIntegerFromString(static_cast<KSString*>(value)) : 0;
}

uint32_t codeAt(KSArray* array, uint32_t i) {
  id value = array->objectAtIndex(i);
  bool isString = value && ks::send<BOOL>(value, ks::sel<"isKindOfClass:">(), KSString::class_());
  return isString ? KSParseIntegerFromString(static_cast<KSString*>(value)) : 0x10000;
}

}  // namespace

namespace ks::charset {

void fillFromDictionary(uint8_t* bits, id plist) {
  if (!plist || !ks::send<BOOL>(plist, ks::sel<"isKindOfClass:">(), KSDictionary::class_())) return;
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

KSCharacterSet* setWithContentsOfFile(KSString* path) {
  KSConcreteMutableCharacterSet* set = nullptr;
  if (path && path->hasSuffix(ks::str<".bitmap">())) {
    KSData* data = KSData::class_()->dataWithContentsOfFile(path);
    uint32_t n = data ? data->length() : 0;
    set = newConcreteSet(n ? data->bytes() : nullptr, n, false);
  } else {
    set = newConcreteSet(nullptr, 0, false);
    KSString* text = path && path->hasSuffix(ks::str<".dict">()) ? KSString::class_()->stringWithContentsOfFile(path)
                                                                 : nullptr;
    if (text) {
      KS_DURING
        fillFromDictionary(set->bits, text->propertyList());
      KS_HANDLER
      KS_ENDHANDLER
    }
  }
  return KSAutorelease(set);
}

}  // namespace ks::charset
