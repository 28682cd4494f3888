// The C-string callbacks of hash and map tables. The hash and the equality
// read only the bytes up to the terminator; the two table kinds share one
// implementation of each.
#include "keelson/collections/KSCStringTableCallBacks.h"

#include <cstring>

#include "keelson/text/KSString.h"

namespace {

uint32_t hashCString(const void* string) {
  const auto* bytes = static_cast<const signed char*>(string);
  uint32_t h = 0;
  if (!bytes) return 0;
  for (uint32_t i = 0; bytes[i]; i++) h ^= static_cast<uint32_t>(static_cast<int32_t>(bytes[i])) << (8 * (i % 4));
  return h;
}

BOOL equalCStrings(const void* a, const void* b) {
  if (a == b) return YES;
  if (!a || !b) return NO;
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0 ? YES : NO;
}

KSString* describeCString(const void* string) {
  return KSString::class_()->stringWithCString(static_cast<const char*>(string));
}

}  // namespace

extern "C" {

uint32_t _KSHashTableHashCString(KSHashTable*, const void* string) { return hashCString(string); }
uint32_t _KSMapTableHashCString(KSMapTable*, const void* string) { return hashCString(string); }
BOOL _KSHashTableIsEqualCString(KSHashTable*, const void* a, const void* b) { return equalCStrings(a, b); }
BOOL _KSMapTableIsEqualCString(KSMapTable*, const void* a, const void* b) { return equalCStrings(a, b); }
KSString* _KSHashTableDescribeCString(KSHashTable*, const void* string) { return describeCString(string); }
KSString* _KSMapTableDescribeCString(KSMapTable*, const void* string) { return describeCString(string); }

}  // extern "C"
