// The category SearchMethods on KSString: containment tests, splitting at
// any character of a set, grouping separators and copying the characters
// out. Each works through the public string interface only, so it answers
// the same for every string class.
#include <algorithm>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"

namespace {

KSRange whole(KSString* self) { return KSMakeRange(0, self->length()); }

BOOL containsString(KSString* self, SEL, KSString* string) {
  return self->rangeOfString_options_range(string, 0, whole(self)).location != KSNotFound ? YES : NO;
}

BOOL containsChar(KSString* self, SEL, char c) {
  if (c == 0) return NO;
  return containsString(self, nullptr, KSString::class_()->stringWithCString_length(&c, 1));
}

BOOL containsCharFromSet(KSString* self, SEL, KSCharacterSet* set) {
  KSScanner* scanner = KSScanner::class_()->scannerWithString(self);
  scanner->scanUpToCharactersFromSet_intoString(set, nullptr);
  return scanner->isAtEnd() ? NO : YES;
}

KSMutableArray* componentsSeparatedBySet(KSString* self, SEL, KSCharacterSet* set) {
  KSMutableArray* parts = KSMutableArray::class_()->arrayWithCapacity(3);
  KSScanner* scanner = KSScanner::class_()->scannerWithString(self);
  scanner->setCharactersToBeSkipped(nil);
  while (!scanner->isAtEnd()) {
    KSString* part = nil;
    if (!scanner->scanUpToCharactersFromSet_intoString(set, &part)) part = KSString::class_()->string();
    parts->addObject(part);
    if (!scanner->isAtEnd()) scanner->setScanLocation(scanner->scanLocation() + 1);
  }
  return parts;
}

// A group size of 0 would divide by zero: the text is answered without separators.
KSString* stringWithSeparator(KSString* self, SEL, unichar separator, uint32_t frequency) {
  uint32_t n = self->length();
  if (n == 0) return KSString::class_()->string();
  std::vector<unichar> in(n);
  self->getCharacters_range(in.data(), whole(self));
  if (frequency == 0) return KSString::class_()->stringWithCharacters_length(in.data(), n);
  uint32_t total = n + (n - 1) / frequency;
  std::vector<unichar> out(total);
  uint32_t at = total;
  for (uint32_t fromEnd = 0; fromEnd < n; fromEnd++) {
    if (fromEnd && fromEnd % frequency == 0) out[--at] = separator;
    out[--at] = in[n - 1 - fromEnd];
  }
  return KSString::class_()->stringWithCharacters_length(out.data(), total);
}

void copyToUnicharBuffer(KSString* self, SEL, unichar** buffer, uint32_t* length) {
  uint32_t n = self->length();
  *length = n;
  unichar* block = nullptr;
  if (n) {
    block = static_cast<unichar*>(KSZoneMalloc(nullptr, (size_t(n) + 1) * sizeof(unichar)));
    self->getCharacters_range(block, whole(self));
  }
  if (*buffer) KSZoneFree(KSZoneFromPointer(*buffer), *buffer);
  *buffer = block;
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, SearchMethods,
                     {
                         ks::method<containsString>("_containsString:"),
                         ks::method<containsChar>("_containsChar:"),
                         ks::method<containsCharFromSet>("_containsCharFromSet:"),
                         ks::method<componentsSeparatedBySet>("_componentsSeparatedBySet:"),
                         ks::method<stringWithSeparator>("_stringWithSeparator:atFrequency:"),
                         ks::method<copyToUnicharBuffer>("_copyToUnicharBuffer:saveLength:"),
                     });
