// The category VLExtensions of KSString and KSMutableString: the web
// library's tests, searches, joins and splits of strings. Every answer is
// new and autoreleased, or the receiver itself where nothing changes; no
// operation changes an immutable receiver.
#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_arglist.h"

namespace {

using ks::sel;
using ks::str;

// The receiver's end (or start) compared with other: case-blind when the
// flag is YES, exactly when it is NO.
BOOL endMatches(KSString* self, KSString* other, BOOL caseBlind, bool atEnd) {
  uint32_t length = self->length();
  uint32_t otherLength = other->length();
  if (length < otherLength) return NO;
  KSRange range{atEnd ? length - otherLength : 0, otherLength};
  KSStringCompareOptions options = caseBlind ? KSCaseInsensitiveSearch : KSLiteralSearch;
  return self->compare_options_range(other, options, range) == KSOrderedSame;
}

BOOL hasPrefixCaseSensitive(KSString* self, SEL, KSString* prefix, BOOL flag) {
  return endMatches(self, prefix, flag, false);
}
BOOL hasSuffixCaseSensitive(KSString* self, SEL, KSString* suffix, BOOL flag) {
  return endMatches(self, suffix, flag, true);
}

BOOL containsStringCaseSensitive(KSString* self, SEL, KSString* string, BOOL) {
  return self->rangeOfString_options(string, KSCaseInsensitiveSearch).length != 0;
}

uint32_t indexOfStringFromIndex(KSString* self, SEL, KSString* string, uint32_t index) {
  uint32_t length = self->length();
  if (index > length) return KSNotFound;
  KSRange found = self->rangeOfString_options_range(string, 0, KSRange{index, length - index});
  return found.length ? found.location : KSNotFound;
}
uint32_t indexOfString(KSString* self, SEL _cmd, KSString* string) {
  return indexOfStringFromIndex(self, _cmd, string, 0);
}

KSString* stringByRemovingExtension(KSString* self, SEL) {
  KSString* extension = self->pathExtension();
  if (!extension || extension->length() == 0) return self;
  return self->substringToIndex(self->length() - extension->length() - 1);
}

// The parts joined as the bytes of their C strings when every part holds
// its text so (_fastCStringContents), in one string made once; nil when a
// part does not, for the general join. A URL path is joined so for every
// link of a page, where a mutable string copied each part twice.
KSString* joinedCStrings(Class self, KSString* first, KSArgList rest) {
  constexpr uint32_t kMost = 16;
  const char* bytes[kMost];
  uint32_t lengths[kMost];
  uint32_t count = 0;
  size_t total = 0;
  auto take = [&](KSString* part) {
    const char* held = count < kMost ? part->_fastCStringContents() : nullptr;
    if (!held) return false;
    bytes[count] = held;
    lengths[count] = part->cStringLength();
    total += lengths[count++];
    return true;
  };
  if (!take(first)) return nil;
  for (uint32_t i = 0; i < rest.count; i++) {
    id next = ks::argAt(rest, i).object();
    if (!next) break;
    if (!take(ks::as<KSString>(next))) return nil;
  }
  char local[256];
  std::string heap;
  char* out = local;
  if (total > sizeof local) {
    heap.resize(total);
    out = heap.data();
  }
  size_t at = 0;
  for (uint32_t i = 0; i < count; i++) {
    std::memcpy(out + at, bytes[i], lengths[i]);
    at += lengths[i];
  }
  return ks::asClass<KSString>(self)->stringWithCString_length(out, static_cast<uint32_t>(total));
}

KSString* stringWithStrings(Class self, SEL, KSString* first, KSArgList rest) {
  if (KSString* joined = first ? joinedCStrings(self, first, rest) : nil) return joined;
  KSMutableString* joined = KSMutableString::class_()->stringWithString(first);
  for (uint32_t i = 0; i < rest.count; i++) {
    id next = ks::argAt(rest, i).object();
    if (!next) break;
    joined->appendString(ks::as<KSString>(next));
  }
  return ks::asClass<KSString>(self)->stringWithString(joined);
}

KSString* replaceOccurrencesOfCharWithChar(KSString* self, SEL, char from, char to) {
  std::string bytes(self->cString(), self->cStringLength());
  for (char& c : bytes)
    if (c == from) c = to;
  return KSString::class_()->stringWithCString_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

KSString* stringByReplacingOccurrences(KSString* self, SEL, KSString* from, KSString* to) {
  return self->componentsSeparatedByString(from)->componentsJoinedByString(to);
}

KSArray* componentsSeparatedByCharacterSet(KSString* self, SEL, KSCharacterSet* set) {
  KSMutableArray* pieces = KSMutableArray::class_()->array();
  uint32_t length = self->length();
  uint32_t start = 0;
  for (uint32_t i = 0; i <= length; i++) {
    if (i < length && !set->characterIsMember(self->characterAtIndex(i))) continue;
    if (i > start) pieces->addObject(self->substringWithRange(KSRange{start, i - start}));
    start = i + 1;
  }
  return pieces;
}

KSArray* componentsSeparatedByCharactersInString(KSString* self, SEL _cmd, KSString* characters) {
  return componentsSeparatedByCharacterSet(self, _cmd,
                                           KSCharacterSet::class_()->characterSetWithCharactersInString(characters));
}

BOOL isInteger(KSString* self, SEL) {
  if (self->intValue() != 0) return YES;
  uint32_t length = self->length();
  for (uint32_t i = 0; i < length; i++)
    if (self->characterAtIndex(i) != '0') return NO;
  return YES;  // empty, or only zeros
}

BOOL notMutable(id, SEL) { return NO; }

// Resource paths join their components with a backslash (URLs use "/").
void appendPathComponent(KSMutableString* self, SEL, KSString* component) {
  self->appendString(str<"\\">());
  self->appendString(component);
}
void appendPathExtension(KSMutableString* self, SEL, KSString* extension) {
  self->appendString(str<".">());
  self->appendString(extension);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, VLExtensions,
                     {ks::method<hasPrefixCaseSensitive>("_hasPrefix:caseSensitive:"),
                      ks::method<hasSuffixCaseSensitive>("_hasSuffix:caseSensitive:"),
                      ks::method<containsStringCaseSensitive>("_containsString:caseSensitive:"),
                      ks::method<indexOfString>("_indexOfString:"),
                      ks::method<indexOfStringFromIndex>("_indexOfString:fromIndex:"),
                      ks::method<stringByRemovingExtension>("_stringByRemovingExtension"),
                      ks::method<replaceOccurrencesOfCharWithChar>("_replaceOccurrencesOfChar:withChar:"),
                      ks::method<stringByReplacingOccurrences>("_stringByReplacingOccurencesOf:with:"),
                      ks::method<componentsSeparatedByCharacterSet>("_componentsSeparatedByCharacterSet:"),
                      ks::method<componentsSeparatedByCharactersInString>("_componentsSeparatedByCharactersInString:"),
                      ks::method<isInteger>("_isInteger"), ks::method<notMutable>("_vlIsMutable")},
                     {ks::method<stringWithStrings>("_stringWithStrings:")});
KS_REGISTER_CATEGORY(KSMutableString, VLExtensions,
                     {ks::method<appendPathComponent>("appendPathComponent:"),
                      ks::method<appendPathExtension>("appendPathExtension:")});
